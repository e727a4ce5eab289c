/*
 * Loads PNG resources with the PNG reader alone and picks drawings for scaled screens by file
 * name. Variants are found by putting a scale tag before the extension and checking that the file
 * exists.
 */
#include "ui/Pictures.h"

#include <QFile>
#include <QImageReader>
#include <QPixmap>

namespace pelmiro {
namespace {

// The name of a resource's drawing at another scale: ":/icons/info.png" -> ":/icons/info@2x.png".
QString ScaledName(const QString& resource, const QString& scale) {
  const qsizetype dot = resource.lastIndexOf(u'.');
  // Without a dot the tag is appended: ":/icons/info" gives ":/icons/info@2x".
  return dot < 0 ? resource + scale : resource.left(dot) + scale + resource.mid(dot);
}

}  // namespace

QImage LoadPicture(const QString& resource) {
  QImageReader reader(resource, QByteArrayLiteral("png"));
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QImage LoadPicture(const QString& resource, double ratio) {
  const QString doubled = ScaledName(resource, QStringLiteral("@2x"));
  // Any ratio above 1 takes the @2x drawing, so 1.25 does too.
  if (ratio > 1.0 && QFile::exists(doubled)) {
    QImage picture = LoadPicture(doubled);
    // A 64x64 picture marked 2.0 lays out as 32x32 logical pixels.
    picture.setDevicePixelRatio(2.0);
    return picture;
  }
  return LoadPicture(resource);
}

QIcon PictureIcon(std::initializer_list<QString> resources) {
  QIcon icon;
  for (const QString& resource : resources) {
    // The plain picture always goes in; QIcon later picks among the pixmaps by size.
    icon.addPixmap(QPixmap::fromImage(LoadPicture(resource)));
    for (const QString& scale : {QStringLiteral("@1.5x"), QStringLiteral("@2x")}) {
      const QString scaled = ScaledName(resource, scale);
      if (QFile::exists(scaled)) icon.addPixmap(QPixmap::fromImage(LoadPicture(scaled)));
    }
  }
  return icon;
}

}  // namespace pelmiro
