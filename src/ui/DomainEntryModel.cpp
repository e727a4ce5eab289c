/*
 * Serves Entries to the domain grid as a two-column table: names as text, and a password column
 * that shows nothing. The model always has at least one row, so Append, Remove and Clear handle
 * the step between zero and one entries by changing the blank row rather than inserting or
 * removing it.
 */
#include "ui/DomainEntryModel.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "common/Texts.h"
#include "ui/QtText.h"

namespace pelmiro {

int TDomainEntryModel::rowCount(const QModelIndex& parent) const {
  // With no entries, row 0 is a blank row whose name cell gives no data.
  return parent.isValid() ? 0 : std::max(1, static_cast<int>(Entries.size()));
}

int TDomainEntryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant TDomainEntryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  // A screen reader reads the password cell as what it shows: that the password is hidden.
  // (The blank row shows the words too.)
  if (index.column() == 1) {
    // The column is checked before the row, so the blank row also gives the accessible text.
    return role == Qt::AccessibleTextRole ? QVariant(FromCp1251(text::kEncryptedPassword))
                                          : QVariant();  // the password is never shown
  }
  if (index.row() >= static_cast<int>(Entries.size())) return {};
  const TDomainEntry& entry = Entries[static_cast<std::size_t>(index.row())];
  if (role == Qt::DisplayRole) return FromCp1251(entry.Name);
  // True when the name equals the placeholder that InitSettings stores on a first run.
  if (role == kPlaceholderRole) return entry.Name == text::DomainPlaceholder;
  return {};
}

QVariant TDomainEntryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2) {
    return Titles[section];
  }
  return {};
}

Qt::ItemFlags TDomainEntryModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void TDomainEntryModel::Append(TDomainEntry entry) {
  // The blank row already exists, so it changes in place; inserting a row would show two.
  if (Entries.empty()) {  // the blank row becomes the entry
    Entries.push_back(std::move(entry));
    Changed(0);
    return;
  }
  const int row = static_cast<int>(Entries.size());
  beginInsertRows(QModelIndex(), row, row);
  Entries.push_back(std::move(entry));
  endInsertRows();
}

void TDomainEntryModel::Remove(int row) {
  if (row < 0 || row >= static_cast<int>(Entries.size())) return;
  // One entry left: rowCount stays 1, so the row is signalled as changed, not removed.
  if (Entries.size() == 1) {  // the row stays, blank
    Entries.clear();
    Changed(0);
    return;
  }
  beginRemoveRows(QModelIndex(), row, row);
  Entries.erase(Entries.begin() + row);
  endRemoveRows();
}

void TDomainEntryModel::Clear() {
  // After the reset rowCount is still 1, the blank row.
  beginResetModel();
  Entries.clear();
  endResetModel();
}

// Both columns, so the name cell and the password cell's accessible text are read again.
void TDomainEntryModel::Changed(int row) { emit dataChanged(index(row, 0), index(row, 1)); }

void TDomainEntryModel::SetTitle(int section, const QString& title) {
  // section must be 0 or 1, the two slots of Titles.
  Titles[section] = title;
  emit headerDataChanged(Qt::Horizontal, section, section);
}

}  // namespace pelmiro
