#pragma once

#include <QString>
#include <optional>
#include <string>

// The edge between the system's Windows-1251 byte strings and Qt's strings.
namespace pelmiro {

QString FromCp1251(const std::string& bytes);
// Nothing when the text holds a character that Windows-1251 cannot hold.
std::optional<std::string> ToCp1251(const QString& text);

}  // namespace pelmiro
