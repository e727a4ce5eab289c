#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QTableView>
#include <string>
#include <vector>

#include "common/EntryRefusal.h"
#include "ui/DomainEntryModel.h"
#include "ui/EditorRow.h"
// How the grid paints its own texts in the cells.
#include "ui/GridCellText.h"

namespace pelmiro {

// The domain list of the settings dialog: one row per entry with its name and, in place of the
// password, the words "Зашифрованный пароль". A grid without entries shows one blank row.
// Entries are edited only through TEditorRow; the password is never shown. The grid is the
// dialog's working copy and never touches the settings store.
class TMorNamePassGridM : public QTableView {
  Q_OBJECT
  Q_PROPERTY(QString nameTitle READ NameTitle WRITE setNameTitle)
  Q_PROPERTY(QString passwordTitle READ PasswordTitle WRITE setPasswordTitle)
  Q_PROPERTY(int nameWidth READ NameWidth WRITE setNameWidth)
  Q_PROPERTY(int passwordWidth READ PasswordWidth WRITE setPasswordWidth)

 public:
  explicit TMorNamePassGridM(QWidget* parent = nullptr);
  ~TMorNamePassGridM() override;

  const std::vector<TDomainEntry>& Entries() const;
  int EntryCount() const;
  // Rows below the title row: the entries, or the one blank row.
  int RowCount() const;
  // The entry a row shows; the blank row gives an empty name and password.
  TDomainEntry RowEntry(int row) const;

  void AddEntry(std::string name, std::string password);
  // Removes every entry; an open editor is dropped without a commit.
  void ClearEntries();
  // Removes the entry shown on `row`. An editor open on that row goes with it; one open on
  // another row is committed first.
  void DeleteRow(int row);
  int CurrentRow() const;
  void SetCurrentRow(int row);

  // Opens the editor over a row. `newEntry` marks the entry just added as a placeholder: it is
  // the only one that a refused name removes again.
  void OpenEditor(int row, bool newEntry = false);
  // What a refused name does to the open editor.
  enum class TOnRefusal {
    CloseEditor,  // the editor closes; a new entry goes again
    KeepEditor,   // the editor stays open with what was typed, for the user to correct
  };
  // Checks the open editor's name and password, writes what is accepted into its row, tells the
  // user why an edit was refused, and closes the editor. Too long a name, and any refused
  // password (too long, a character the code page lacks, none for an entry that has none yet),
  // keep the editor open with the focus in the box at fault and write nothing; with
  // `KeepEditor` every refused name does so too. False when refused; true when accepted or no
  // editor was open.
  bool CommitEditor(TOnRefusal onRefusal = TOnRefusal::CloseEditor);
  // Gives up the open editor's edit: the row stays as it was, and a new entry goes again.
  void CancelEditor();
  // Closes the open editor without a commit.
  void DiscardEditor();
  TEditorRow* Editor() const { return editor_; }
  // The editor is open on an entry just added, nothing typed into it yet.
  bool EditingUntouchedNewEntry() const;
  // Beside an open editor the grid searches nothing: letters meant for the editor would move the
  // current row, and so commit the entry half typed.
  void keyboardSearch(const QString& search) override;

  QString NameTitle() const;
  void setNameTitle(const QString& title);
  QString PasswordTitle() const;
  void setPasswordTitle(const QString& title);
  int NameWidth() const { return columnWidth(0); }
  void setNameWidth(int width);
  // The password column's width while no vertical scroll bar is shown; the column gives up
  // what the scroll bar needs, so that the grid never scrolls sideways.
  int PasswordWidth() const { return password_width_; }
  void setPasswordWidth(int width);

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  QItemSelectionModel::SelectionFlags selectionCommand(
      const QModelIndex& index, const QEvent* event = nullptr) const override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

 private:
  // How a refusal is told: at once, or once the event being handled has finished (when the
  // commit comes from a focus change, a modal box at once would break the click under way).
  enum class TTell { Now, Later };

  struct TCommit {
    bool Refused = false;  // the edit was refused
    bool ToldNow = false;  // a box was shown at once: the event under way is spent
  };
  TCommit DoOnValidate(TTell tell, TOnRefusal onRefusal = TOnRefusal::CloseEditor);
  // Commits an open editor on behalf of an action on `row`; where `row` is now, or -1 when the
  // commit removed it.
  int CommitBefore(int row);
  void Tell(const std::string& text, TTell tell);
  // The edit stays open for a correction: the user is told why, then finds the focus in the box
  // at fault. Later: once the focus change or click under way is over.
  void AskForCorrection(const TEntryRefusal& refusal, TTell tell);
  void ShowCorrection(const QString& message, TEntryBox box);
  // The row's entry has a password of its own (not the blank row, not a placeholder entry).
  bool HasOwnPassword(int row) const;
  void OnFocusChanged(QWidget* old, QWidget* now);
  // The password column takes what is left beside the name column, at most its own width.
  void FitColumns();
  // Lays the open editor over its row, within the visible cells.
  void PlaceEditor();
  // Scrolled to the end, the rows stay aligned at the top: the top row is never cut.
  void KeepTopRowWhole();

  TDomainEntryModel* model_;
  QMetaObject::Connection focus_connection_;
  QPointer<TEditorRow> editor_;
  bool editor_is_new_ = false;
  bool correction_pending_ = false;  // AskForCorrection(Later) has yet to tell
  int password_width_ = 0;
};

}  // namespace pelmiro
