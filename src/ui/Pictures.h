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

// A picture for a screen of `ratio` device pixels per logical pixel: where the resource has a
// drawing at twice the size beside it (NAME@2x.png), that one on any scaled screen, marked as
// such so that it takes the logical size of the plain one; otherwise the plain one. A picture
// blown up from the plain one would stand blurred beside the sharp text of a scaled screen.
QImage LoadPicture(const QString& resource, double ratio);

// An icon made of the given pictures (one per size, for instance), each with its drawings for
// scaled screens (NAME@1.5x.png, NAME@2x.png) where the resources have them: the icon then
// finds a picture of the very size a scaled screen asks for.
QIcon PictureIcon(std::initializer_list<QString> resources);

}  // namespace pelmiro
