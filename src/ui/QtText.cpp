/*
 * Converts between Windows-1251 byte strings and QString by way of UTF-8.
 */
#include "ui/QtText.h"

#include "common/Cp1251.h"

namespace pelmiro {

QString FromCp1251(const std::string& bytes) { return QString::fromStdString(Cp1251ToUtf8(bytes)); }

std::optional<std::string> ToCp1251(const QString& text) {
  return TryUtf8ToCp1251(text.toStdString());
}

}  // namespace pelmiro
