#include "ui/Pictures.h"

#include <QImageReader>
#include <QPixmap>

namespace pelmiro {

QImage LoadPicture(const QString& resource) {
  QImageReader reader(resource, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QIcon PictureIcon(std::initializer_list<QString> resources) {
  QIcon icon;
  for (const QString& resource : resources)
    icon.addPixmap(QPixmap::fromImage(LoadPicture(resource)));
  return icon;
}

}  // namespace pelmiro
