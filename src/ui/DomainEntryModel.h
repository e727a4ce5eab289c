#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

namespace pelmiro {

// One entry of the domain grid: a domain name and its plain password, Windows-1251 bytes.
struct TDomainEntry {
  std::string Name;
  std::string Password;
};

// The role under which the name cell tells whether the entry's name is the placeholder.
inline constexpr int kPlaceholderRole = Qt::UserRole + 1;

// The entries behind the domain grid, as two columns: the name, and the password column, which
// shows nothing (the password is never shown; a screen reader hears the words that the grid
// paints there instead). With no entries it shows one blank row.
class TDomainEntryModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  std::vector<TDomainEntry> Entries;
  QString Titles[2];

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void Append(TDomainEntry entry);
  // The last entry's row stays, blank.
  void Remove(int row);
  void Clear();
  // The entry on `row` changed in place.
  void Changed(int row);
  void SetTitle(int section, const QString& title);
};

}  // namespace pelmiro
