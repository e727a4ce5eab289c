#include "ui/MorNamePassGridM.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <optional>

#include "common/EntryRefusal.h"
#include "common/Texts.h"
#include "ui/MessageBoxes.h"
#include "ui/QtText.h"

namespace pelmiro {
namespace {

constexpr int PlaceholderRole = Qt::UserRole + 1;
constexpr int RowHeight = 18;

// Runs `action` from the event loop once the event under way has been handled and no mouse
// button is held down any more. A modal box that came up between a press and its release would
// leave the pressed control stuck down.
void AfterMouseRelease(QObject* context, std::function<void()> action);

class TReleaseWatcher : public QObject {
 public:
  TReleaseWatcher(QObject* context, std::function<void()> action)
      : QObject(context), action_(std::move(action)) {
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease && action_ &&
        QApplication::mouseButtons() == Qt::NoButton) {
      qApp->removeEventFilter(this);
      AfterMouseRelease(parent(), std::move(action_));
      action_ = nullptr;
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> action_;
};

void AfterMouseRelease(QObject* context, std::function<void()> action) {
  QTimer::singleShot(0, context, [context, action = std::move(action)]() mutable {
    if (QApplication::mouseButtons() == Qt::NoButton) {
      action();
    } else {
      new TReleaseWatcher(context, std::move(action));
    }
  });
}

// Paints the cells: the ordinary way, then the grid's own text where it has one, then the line
// that separates the row from the next one.
class TCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    opt.state &= ~QStyle::State_HasFocus;
    const QRect line_rect = opt.rect;
    opt.rect.setBottom(opt.rect.bottom() - 1);  // the last pixel row is the grid line

    const std::optional<TOwnCellText> own = OwnCellText(opt, index);
    if (own) opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    painter->save();
    if (own) {
      painter->setFont(own->Font);
      painter->setPen(own->Color);
      painter->setClipRect(opt.rect);
      // Qt places text by its baseline.
      painter->drawText(own->TopLeft + QPoint(0, QFontMetrics(own->Font).ascent()), own->Text);
      painter->setClipping(false);
    }
    const QColor grid_color(
        static_cast<QRgb>(style->styleHint(QStyle::SH_Table_GridLineColor, &opt, widget)));
    painter->setPen(grid_color);
    painter->drawLine(line_rect.bottomLeft(), line_rect.bottomRight());
    painter->restore();
  }
};

}  // namespace

std::optional<TOwnCellText> OwnCellText(const QStyleOptionViewItem& option,
                                        const QModelIndex& index) {
  const bool password = index.column() == 1;
  const bool placeholder = index.column() == 0 && index.data(PlaceholderRole).toBool();
  if (!password && !placeholder) return std::nullopt;

  const bool selected = option.state.testFlag(QStyle::State_Selected);
  TOwnCellText own;
  own.Font = option.font;
  own.Font.setItalic(true);
  if (password) {
    own.Text = FromCp1251(text::EncryptedPassword);
    own.Color = selected ? QColor(Qt::white) : QColor(128, 128, 128);
  } else {
    own.Text = index.data(Qt::DisplayRole).toString();
    const QPalette::ColorGroup group =
        option.state.testFlag(QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    own.Color = option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
  }
  const int text_height = QFontMetrics(own.Font).height();
  own.TopLeft = QPoint(option.rect.left() + (password ? 3 : 2),
                       option.rect.top() + (option.rect.height() - text_height) / 2);
  return own;
}

// The entries behind the grid; with no entries it shows one blank row.
class TMorNamePassGridM::TModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  std::vector<TDomainEntry> Entries;
  QString Titles[2];

  int rowCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : std::max(1, static_cast<int>(Entries.size()));
  }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : 2;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid() || index.row() >= static_cast<int>(Entries.size())) return {};
    const TDomainEntry& entry = Entries[static_cast<std::size_t>(index.row())];
    if (index.column() != 0) return {};  // the password is never shown
    if (role == Qt::DisplayRole) return FromCp1251(entry.Name);
    if (role == PlaceholderRole) return entry.Name == text::DomainPlaceholder;
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 2) {
      return Titles[section];
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
  }

  void Append(TDomainEntry entry) {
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
  void Remove(int row) {
    if (row < 0 || row >= static_cast<int>(Entries.size())) return;
    if (Entries.size() == 1) {  // the row stays, blank
      Entries.clear();
      Changed(0);
      return;
    }
    beginRemoveRows(QModelIndex(), row, row);
    Entries.erase(Entries.begin() + row);
    endRemoveRows();
  }
  void Clear() {
    beginResetModel();
    Entries.clear();
    endResetModel();
  }
  void Changed(int row) { emit dataChanged(index(row, 0), index(row, 1)); }
  void SetTitle(int section, const QString& title) {
    Titles[section] = title;
    emit headerDataChanged(Qt::Horizontal, section, section);
  }
};

// ---------------------------------------------------------------------------------------------

TEditorRow::TEditorRow(int row, int nameWidth, int passwordWidth, const QString& name,
                       QWidget* parent)
    : QWidget(parent),
      name_box_(new QLineEdit(this)),
      pass_box_(new QLineEdit(this)),
      row_(row),
      name_width_(nameWidth),
      password_width_(passwordWidth) {
  // A click on the editor's frame belongs to the editor, not to the grid under it.
  setAttribute(Qt::WA_NoMousePropagation);
  // Painted in the selection colour, also while the window is inactive. (Without its own role it
  // would take the viewport's, the white face of the list.)
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::Highlight);
  QPalette colours = palette();
  colours.setColor(QPalette::Inactive, QPalette::Highlight,
                   colours.color(QPalette::Active, QPalette::Highlight));
  setPalette(colours);

  name_box_->setObjectName(QStringLiteral("xEName"));
  name_box_->setFrame(false);
  name_box_->setText(name);

  pass_box_->setObjectName(QStringLiteral("xEPass"));
  pass_box_->setFrame(false);
  pass_box_->setEchoMode(QLineEdit::Password);

  for (QLineEdit* box : {name_box_, pass_box_}) box->installEventFilter(this);
}

QString TEditorRow::EName() const { return name_box_ ? name_box_->text() : QString(); }

QString TEditorRow::EPass() const { return pass_box_ ? pass_box_->text() : QString(); }

void TEditorRow::SetColumnWidths(int nameWidth, int passwordWidth) {
  name_width_ = nameWidth;
  password_width_ = passwordWidth;
  LayOutBoxes();
}

void TEditorRow::LayOutBoxes() {
  // The editor's own colour shows as a thin frame around the boxes and between them.
  const int box_height = height() - 4;
  name_box_->setGeometry(2, 2, name_width_ - 2, box_height);
  pass_box_->setGeometry(name_width_ + 1, 2, password_width_ - 3, box_height);
}

void TEditorRow::resizeEvent(QResizeEvent* event) {
  LayOutBoxes();
  QWidget::resizeEvent(event);
}

// A key that a box leaves unused (Shift or Ctrl alone, arrows, pages, function keys) ends here:
// passed on to the grid, it would commit the editor in the middle of typing.
void TEditorRow::keyPressEvent(QKeyEvent* event) { event->accept(); }

void TEditorRow::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

bool TEditorRow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == name_box_ || watched == pass_box_) {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      // Shift+Tab mirrors Tab: back from the password box to the name box, and no further (out
      // of the grid it would commit the entry half made). Some keyboards send it as Shift+Tab.
      const bool back_tab = key->key() == Qt::Key_Backtab ||
                            (key->key() == Qt::Key_Tab && key->modifiers() & Qt::ShiftModifier);
      if (back_tab) {
        if (watched == pass_box_) name_box_->setFocus(Qt::BacktabFocusReason);
        return true;
      }
      // Consumed here, so that the dialog never sees them as its own keys.
      switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          emit EnterPress(this);
          return true;
        case Qt::Key_Escape:
          emit EscapePress(this);
          return true;
        default:
          break;
      }
    } else if (event->type() == QEvent::FocusIn) {
      emit BoxFocused(row_);
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------

TMorNamePassGridM::TMorNamePassGridM(QWidget* parent)
    : QTableView(parent), model_(new TModel(this)) {
  setModel(model_);
  setItemDelegate(new TCellDelegate(this));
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
  verticalHeader()->setDefaultSectionSize(RowHeight);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionsClickable(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setFixedHeight(RowHeight + 1);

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
  return entry.Name != text::DomainPlaceholder || entry.Password != text::PasswordPlaceholder;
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
  ShowInfoBox(window(), message, FromCp1251(text::InfoTitle));
  if (at) at->setFocus(Qt::OtherFocusReason);
}

void TMorNamePassGridM::Tell(const std::string& message, TTell tell) {
  const QString box_text = FromCp1251(message);
  if (tell == TTell::Now) {
    ShowInfoBox(window(), box_text, FromCp1251(text::InfoTitle));
    return;
  }
  AfterMouseRelease(this, [this, box_text] {
    if (isVisible()) ShowInfoBox(window(), box_text, FromCp1251(text::InfoTitle));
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
