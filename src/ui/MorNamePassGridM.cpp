#include "ui/MorNamePassGridM.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <optional>

#include "common/EntryRefusal.h"
#include "common/Texts.h"
#include "ui/AfterMouseRelease.h"
#include "ui/DomainEntryModel.h"
#include "ui/EditorRow.h"
#include "ui/GridCellDelegate.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"

namespace pelmiro {
namespace {

constexpr int kRowHeight = 18;

}  // namespace

TMorNamePassGridM::TMorNamePassGridM(QWidget* parent)
    : QTableView(parent), model_(new TDomainEntryModel(this)) {
  setModel(model_);
  setItemDelegate(new TGridCellDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);  // TEditorRow is the only editor
  setShowGrid(false);                                  // rows are separated by the delegate
  setTabKeyNavigation(false);
  setWordWrap(false);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the password column gives way instead
  setCornerButtonEnabled(false);

  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setFixedHeight(kRowHeight + 1);

  // The current row keeps the selection colour when the focus is elsewhere in the dialog.
  QPalette colours = palette();
  for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
    colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
  }
  setPalette(colours);

  viewport()->installEventFilter(this);
  horizontalHeader()->viewport()->installEventFilter(this);
  focus_connection_ =
      connect(qApp, &QApplication::focusChanged, this, &TMorNamePassGridM::OnFocusChanged);
  SetCurrentRow(0);
}

TMorNamePassGridM::~TMorNamePassGridM() {
  // Children die after this body; focus moves they cause must not reach this object.
  disconnect(focus_connection_);
}

const std::vector<TDomainEntry>& TMorNamePassGridM::Entries() const { return model_->Entries; }

int TMorNamePassGridM::EntryCount() const { return static_cast<int>(model_->Entries.size()); }

int TMorNamePassGridM::RowCount() const { return model_->rowCount(); }

TDomainEntry TMorNamePassGridM::RowEntry(int row) const {
  if (row < 0 || row >= EntryCount()) return {};
  return model_->Entries[static_cast<std::size_t>(row)];
}

void TMorNamePassGridM::AddEntry(std::string name, std::string password) {
  CommitEditor();  // an editor on the blank row would otherwise land on the new entry
  model_->Append({std::move(name), std::move(password)});
}

void TMorNamePassGridM::ClearEntries() {
  DiscardEditor();
  model_->Clear();
  SetCurrentRow(0);
}

void TMorNamePassGridM::DeleteRow(int row) {
  if (editor_ && editor_->Row() == row) {
    DiscardEditor();  // the edit goes with its row
  } else {
    row = CommitBefore(row);
  }
  if (row < 0 || row >= EntryCount()) return;
  model_->Remove(row);
  SetCurrentRow(std::min(row, RowCount() - 1));
}

int TMorNamePassGridM::CurrentRow() const { return currentIndex().row(); }

void TMorNamePassGridM::SetCurrentRow(int row) {
  if (row < 0 || row >= RowCount() || row == CurrentRow()) return;
  selectionModel()->setCurrentIndex(
      model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TMorNamePassGridM::CommitBefore(int row) {
  if (!editor_) return row;
  const int rows_before = RowCount();
  const int edited_row = editor_->Row();
  DoOnValidate(TTell::Later);
  if (editor_) return -1;  // kept open for a correction, which comes first
  if (RowCount() < rows_before) {
    if (edited_row == row) return -1;
    if (edited_row < row) --row;
  }
  return row;
}

void TMorNamePassGridM::OpenEditor(int row, bool newEntry) {
  row = CommitBefore(row);
  if (row < 0 || row >= RowCount()) return;
  SetCurrentRow(row);
  executeDelayedItemsLayout();  // the scroll range must count a row that was just added
  scrollTo(model_->index(row, 0));

  auto* editor = new TEditorRow(row, columnWidth(0), columnWidth(1), FromCp1251(RowEntry(row).Name),
                                viewport());
  connect(editor, &TEditorRow::EnterPress, this, [this](TEditorRow* from) {
    if (from == editor_) CommitEditor();
  });
  connect(editor, &TEditorRow::EscapePress, this, [this](TEditorRow* from) {
    if (from == editor_) CancelEditor();
  });
  connect(editor, &TEditorRow::BoxFocused, this, &TMorNamePassGridM::SetCurrentRow);
  // A screen reader names each box after its column.
  editor->NameBox()->setAccessibleName(NameTitle());
  editor->PassBox()->setAccessibleName(PasswordTitle());
  editor_ = editor;
  editor_is_new_ = newEntry;
  // A click on the scroll bar gives the focus to the first parent that takes focus by click:
  // the grid, whose type-ahead search would then take the letters meant for the editor and
  // move the current row. While the editor is open, the grid takes the focus only by Tab.
  setFocusPolicy(Qt::TabFocus);
  PlaceEditor();

  // Tab goes name box → password box → whatever follows the grid.
  QWidget::setTabOrder(this, editor->NameBox());
  QWidget::setTabOrder(editor->NameBox(), editor->PassBox());
  editor->show();
  editor->NameBox()->setFocus(Qt::OtherFocusReason);
  editor->NameBox()->selectAll();
}

bool TMorNamePassGridM::CommitEditor(TOnRefusal onRefusal) {
  return !DoOnValidate(TTell::Now, onRefusal).Refused;
}

void TMorNamePassGridM::CancelEditor() {
  if (!editor_) return;
  const int row = editor_->Row();
  const bool is_new = editor_is_new_;
  DiscardEditor();
  if (is_new && row < EntryCount()) {  // the grid goes back to how it was before "Добавить"
    model_->Remove(row);
    SetCurrentRow(std::min(row, RowCount() - 1));
  }
}

void TMorNamePassGridM::DiscardEditor() {
  if (!editor_) return;
  TEditorRow* editor = editor_;
  editor_ = nullptr;
  editor_is_new_ = false;
  correction_pending_ = false;
  setFocusPolicy(Qt::StrongFocus);
  QWidget* focus = QApplication::focusWidget();
  if (focus && editor->isAncestorOf(focus)) setFocus(Qt::OtherFocusReason);
  editor->hide();
  editor->deleteLater();
}

TMorNamePassGridM::TCommit TMorNamePassGridM::DoOnValidate(TTell tell, TOnRefusal onRefusal) {
  if (!editor_) return {};
  // Already refused and kept for a correction that the user is about to be asked for.
  if (correction_pending_) return {true, false};
  const int row = editor_->Row();
  const bool is_new = editor_is_new_;
  const TEntryEdit edit{ToCp1251(editor_->EName()), ToCp1251(editor_->EPass()),
                        !HasOwnPassword(row)};
  std::vector<std::string> other_names;
  for (std::size_t i = 0; i < model_->Entries.size(); ++i) {
    if (static_cast<int>(i) != row) other_names.push_back(model_->Entries[i].Name);
  }
  const std::optional<TEntryRefusal> refusal = RefuseEntryEdit(edit, other_names);

  if (refusal && (refusal->KeepsEditor || onRefusal == TOnRefusal::KeepEditor)) {
    AskForCorrection(*refusal, tell);
    return {true, tell == TTell::Now};
  }
  // The editor may be inside the handling of its own event: it goes from the event loop.
  DiscardEditor();

  if (refusal) {
    // An existing entry stays as it was; only a new placeholder goes, unless it is the last one.
    if (is_new && EntryCount() >= 2 && row < EntryCount()) {
      model_->Remove(row);
      SetCurrentRow(std::min(row, RowCount() - 1));
    }
    Tell(RefusalText(*refusal, false), tell);
    return {true, tell == TTell::Now};
  }

  if (EntryCount() == 0) {
    model_->Append({});  // the blank row (row 0) takes the first entry
  } else if (row >= EntryCount()) {
    return {};
  }
  TDomainEntry& entry = model_->Entries[static_cast<std::size_t>(row)];
  entry.Name = *edit.Name;
  if (!edit.Password->empty()) entry.Password = *edit.Password;  // else it keeps the old one
  model_->Changed(row);
  return {};
}

bool TMorNamePassGridM::HasOwnPassword(int row) const {
  if (row < 0 || row >= EntryCount()) return false;
  const TDomainEntry& entry = model_->Entries[static_cast<std::size_t>(row)];
  return EntryHasOwnPassword(entry.Name, entry.Password);
}

bool TMorNamePassGridM::EditingUntouchedNewEntry() const {
  return editor_ && editor_is_new_ && editor_->EName() == FromCp1251(text::DomainPlaceholder) &&
         editor_->EPass().isEmpty();
}

void TMorNamePassGridM::AskForCorrection(const TEntryRefusal& refusal, TTell tell) {
  const QString message = FromCp1251(RefusalText(refusal, true));
  const TEntryBox box = refusal.Box;
  if (tell == TTell::Now) {
    ShowCorrection(message, box);
    return;
  }
  correction_pending_ = true;
  AfterMouseRelease(this, [this, editor = QPointer<TEditorRow>(editor_), message, box] {
    if (!correction_pending_ || !editor || editor_.data() != editor.data()) return;
    correction_pending_ = false;
    if (isVisible()) ShowCorrection(message, box);
  });
}

void TMorNamePassGridM::ShowCorrection(const QString& message, TEntryBox box) {
  if (!editor_) return;
  QPointer<QLineEdit> at = box == TEntryBox::Name ? editor_->NameBox() : editor_->PassBox();
  SetCurrentRow(editor_->Row());  // the row may have moved away under the editor
  // Into the box first: the focus that the window gets back when the message closes lands there.
  at->setFocus(Qt::OtherFocusReason);
  ShowInfoBox(window(), message, FromCp1251(text::kInfoTitle));
  if (at) at->setFocus(Qt::OtherFocusReason);
}

void TMorNamePassGridM::Tell(const std::string& message, TTell tell) {
  const QString box_text = FromCp1251(message);
  if (tell == TTell::Now) {
    ShowInfoBox(window(), box_text, FromCp1251(text::kInfoTitle));
    return;
  }
  AfterMouseRelease(this, [this, box_text] {
    if (isVisible()) ShowInfoBox(window(), box_text, FromCp1251(text::kInfoTitle));
  });
}

void TMorNamePassGridM::OnFocusChanged(QWidget*, QWidget* now) {
  // The focus left the grid (and its editor) for another control of the same window.
  if (!editor_ || !now) return;
  if (now == this || isAncestorOf(now) || now->window() != window()) return;
  DoOnValidate(TTell::Later);
}

void TMorNamePassGridM::setNameWidth(int width) {
  setColumnWidth(0, width);
  FitColumns();
}

void TMorNamePassGridM::setPasswordWidth(int width) {
  password_width_ = width;
  FitColumns();
}

void TMorNamePassGridM::FitColumns() {
  const int room = viewport()->width() - columnWidth(0);
  const int width = std::max(0, std::min(password_width_, room));
  if (columnWidth(1) != width) setColumnWidth(1, width);
  PlaceEditor();
}

void TMorNamePassGridM::PlaceEditor() {
  if (!editor_) return;
  const int row = editor_->Row();
  editor_->SetColumnWidths(columnWidth(0), columnWidth(1));
  editor_->setGeometry(0, rowViewportPosition(row), std::min(width() - 5, viewport()->width()),
                       rowHeight(row));
}

void TMorNamePassGridM::KeepTopRowWhole() {
  // Qt lines the last row up with the bottom edge once scrolled to the end, which cuts the top
  // row. The scroll range counts whole rows, so the last row still fits when the top one is
  // aligned instead.
  QHeaderView* rows = verticalHeader();
  const int top = rows->sectionPosition(rows->logicalIndex(verticalScrollBar()->value()));
  if (top < 0 || rows->offset() == top) return;
  rows->setOffset(top);
  viewport()->update();
}

void TMorNamePassGridM::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) {
    OpenEditor(index.row());
    event->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(event);
}

void TMorNamePassGridM::keyPressEvent(QKeyEvent* event) {
  // No keys of its own for inserting or deleting rows.
  if (event->key() == Qt::Key_Insert || event->key() == Qt::Key_Delete) {
    event->ignore();
    return;
  }
  // Without a mouse, Enter or F2 edits the selected row as a double-click does. (Letters keep
  // searching the names: typing over a name would replace it before the user saw the editor.)
  const bool opens =
      event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_F2;
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (!editor_ && opens && plain && CurrentRow() >= 0) {
    OpenEditor(CurrentRow());
    event->accept();
    return;
  }
  // Keys seldom reach the grid itself beside an open editor (it hands its focus on to the
  // editor). Those that would move the current row commit the editor first.
  if (editor_) {
    switch (event->key()) {
      case Qt::Key_Escape:
        CancelEditor();
        event->accept();
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        CommitEditor();
        event->accept();
        return;
      case Qt::Key_Up:
      case Qt::Key_Down:
      case Qt::Key_PageUp:
      case Qt::Key_PageDown:
      case Qt::Key_Home:
      case Qt::Key_End:
        // After a refusal box the key is spent.
        if (DoOnValidate(TTell::Now).ToldNow) {
          event->accept();
          return;
        }
        break;
      default:
        break;
    }
  }
  QTableView::keyPressEvent(event);
}

void TMorNamePassGridM::focusInEvent(QFocusEvent* event) {
  // Beside an open editor the grid has no keys of its own: the typing goes on in the editor.
  if (editor_) {
    editor_->NameBox()->setFocus(event->reason());
    return;
  }
  QTableView::focusInEvent(event);
  viewport()->update();  // the focus frame comes
}

void TMorNamePassGridM::focusOutEvent(QFocusEvent* event) {
  QTableView::focusOutEvent(event);
  viewport()->update();  // the focus frame goes
}

void TMorNamePassGridM::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  // The selected row looks the same whether the grid has the focus or not (it keeps its colour
  // when the focus is elsewhere); a dotted frame inside the row shows that keys go to it.
  if (!hasFocus() || editor_ || CurrentRow() < 0) return;
  const int row = CurrentRow();
  QRect frame = visualRect(model_->index(row, 0)).united(visualRect(model_->index(row, 1)));
  frame.adjust(0, 0, -1, -2);  // inside the row, above the line that separates it
  QPainter painter(viewport());
  QPen pen(palette().color(QPalette::Active, QPalette::HighlightedText));
  pen.setStyle(Qt::DotLine);
  painter.setPen(pen);
  painter.drawRect(frame);
}

void TMorNamePassGridM::keyboardSearch(const QString& search) {
  if (!editor_) QTableView::keyboardSearch(search);
}

bool TMorNamePassGridM::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::Resize) FitColumns();
  const bool press =
      event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
  if (press && editor_ && (watched == viewport() || watched == horizontalHeader()->viewport())) {
    // Committed before the click selects a row; after a refusal box the click is spent.
    if (DoOnValidate(TTell::Now).ToldNow) return true;
  }
  return QTableView::eventFilter(watched, event);
}

void TMorNamePassGridM::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (editor_ && current.isValid() && current.row() != editor_->Row()) {
    DoOnValidate(TTell::Later);
  }
}

QItemSelectionModel::SelectionFlags TMorNamePassGridM::selectionCommand(const QModelIndex& index,
                                                                        const QEvent*) const {
  // The current row is always the one selected row: a click below the last row, or a Ctrl+click
  // on the current row, must not leave the grid without a visible selection ("Удалить" would
  // then delete a row that does not look chosen).
  if (!index.isValid()) return QItemSelectionModel::NoUpdate;
  return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
}

void TMorNamePassGridM::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  KeepTopRowWhole();
  PlaceEditor();
}

void TMorNamePassGridM::updateGeometries() {
  QTableView::updateGeometries();
  KeepTopRowWhole();
  PlaceEditor();
}

QString TMorNamePassGridM::NameTitle() const { return model_->Titles[0]; }

void TMorNamePassGridM::setNameTitle(const QString& title) { model_->SetTitle(0, title); }

QString TMorNamePassGridM::PasswordTitle() const { return model_->Titles[1]; }

void TMorNamePassGridM::setPasswordTitle(const QString& title) { model_->SetTitle(1, title); }

}  // namespace pelmiro
