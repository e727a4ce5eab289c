#pragma once

#include <QIcon>
#include <QImage>
#include <QString>
#include <initializer_list>

namespace pelmiro {

// The program's pictures are PNG files among its resources, read by the built-in PNG reader
// alone. A reader left to guess the format first loads every image-format plugin of the system
// (GIF, ICO, JPEG and the libraries behind them) to ask each whether it wants the file: that
// costs the start milliseconds and the process memory it never uses again.
QImage LoadPicture(const QString& resource);

// An icon made of the given pictures (one per size, for instance).
QIcon PictureIcon(std::initializer_list<QString> resources);

}  // namespace pelmiro
