/*
 * Shows a list of markup lines, each turned into a rich-text document only when it is in sight, is
 * the selectable line or holds the focused link; rendered_ caches these documents by line index.
 * SetLines compares the new markup with the old, drops what changed and calls LayOut, which stacks
 * the lines by height and measures the lines in sight until their heights settle, then drops
 * cached documents out of sight. One line allows selecting text with the mouse, double-clicking a
 * word and copying it. Links are numbered anchors that the mouse or Enter/Space activates and that
 * Tab steps through. Screen readers see the lines as the items of a list.
 */
#include "ui/StatusListView.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <utility>

#include "common/Texts.h"
#include "ui/Markup.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"

namespace pelmiro {
namespace {
// Every mapping between viewport and document coordinates subtracts it from x, and the text width
// is the viewport width less this.
constexpr int kTextLeft = 2;  // text stands this far from the left edge of its line
// Cap on one line's height; LayOut lowers it to the viewport height when that is smaller (a
// 180-pixel viewport gives 180), so a tall line is cut rather than taller than a page.
constexpr int kMaxLineHeight = 255;

// Targets holding "://" or "mailto:" go to the desktop; Activate hands every other target to the
// program through AnchorClicked.
bool OpensInShell(const QString& target) {
  return target.contains(u"://") || target.contains(u"mailto:");
}

// Whether a markup line can hold a link at all; most lines (a domain's status) cannot, and are
// then not translated to find out.
bool MayHoldLink(const std::string& markup) {
  // Every '<' is checked for a following a or A; a tag such as <b> is passed over, and a false
  // match only costs one translation in LinkCount.
  for (std::size_t at = markup.find('<'); at != std::string::npos; at = markup.find('<', at + 1)) {
    if (at + 1 < markup.size() && (markup[at + 1] == 'a' || markup[at + 1] == 'A')) return true;
  }
  return false;
}

// The word that a double-click at `at` (a position between characters) selects: letters and
// digits, with dots, colons, hyphens and underscores between them, so that an address such as
// 192.0.2.7 or a host name is one word. [from, to) of `text`; empty when there is no word.
std::pair<int, int> WordAt(const QString& text, int at) {
  const auto inWord = [&text](int i) {
    return i >= 0 && i < text.size() && text[i].isLetterOrNumber();
  };
  const auto joins = [&text](int i) {
    return i >= 0 && i < text.size() && QStringView(u".:-_").contains(text[i]);
  };
  // A position just after a word (at a space, or at the end of the text) takes the word before it;
  // with neither side a letter or digit the result is empty, {at, at}.
  if (!inWord(at)) {
    if (!inWord(at - 1)) return {at, at};
    --at;
  }
  int from = at;
  int to = at + 1;
  // Each round skips a run of joiners and goes on only if a letter or digit follows, so joiners at
  // the end ("7." closing a sentence) stay out. Trace "a 1.2 b", at 4: from 4, to 5; forward stops
  // at the space; backward skips '.' at 3, takes '1' at 2, stops at the space, giving [2, 5) =
  // "1.2".
  for (;;) {
    int next = to;
    while (joins(next)) ++next;
    if (!inWord(next)) break;
    to = next + 1;
  }
  for (;;) {
    int before = from - 1;
    while (joins(before)) --before;
    if (!inWord(before)) break;
    from = before;
  }
  return {from, to};
}

// ---- What screen readers see: a list whose items are the lines, named by their text ----

// One line of the list. Made when a reader asks for it; it asks the list for its text each time.
class TStatusLineAccessible : public QAccessibleInterface {
 public:
  // Holds the list through a QPointer, which turns null once the list is destroyed, and the line's
  // index, which is all the item knows.
  TStatusLineAccessible(TStatusListView* list, int line) : list_(list), line_(line) {}

  // Items are made only by the list's child() with a checked index, so after SetLines shortens the
  // list only the upper bound can fail.
  bool isValid() const override { return list_ && line_ < list_->LineCount(); }
  // The item has no QObject of its own; it is known by the id the list registered for it.
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return list_ ? list_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return list_ ? QAccessible::queryAccessibleInterface(list_) : nullptr;
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  // Only the name is answered, and it is read from the list on each call, so a line whose text
  // changed reads anew without a new item.
  QString text(QAccessible::Text t) const override {
    if (!isValid() || t != QAccessible::Name) return {};
    return list_->LineText(line_);
  }
  void setText(QAccessible::Text, const QString&) override {}
  // LineRect is in viewport coordinates, already shifted by the scroll value; readers want screen
  // coordinates.
  QRect rect() const override {
    if (!isValid()) return {};
    const QRect local = list_->LineRect(line_);
    return QRect(list_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  // Offscreen when the line's rect misses the viewport; focused only while the list has focus and
  // the focused link lies on this line.
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) {
      state.invalid = true;
      return state;
    }
    const QRect local = list_->LineRect(line_);
    if (!local.intersects(list_->viewport()->rect())) state.offscreen = true;
    if (!list_->isVisible()) state.invisible = true;
    if (list_->FocusedLink().first == line_ && list_->hasFocus()) state.focused = true;
    return state;
  }

 private:
  QPointer<TStatusListView> list_;
  int line_;
};

// The list: a list of its lines (its scroll bar is left out, as a list box's is).
class TStatusListAccessible : public QAccessibleWidget {
 public:
  explicit TStatusListAccessible(TStatusListView* list)
      : QAccessibleWidget(list, QAccessible::List) {}
  // Only the items that child() registered are deleted; slots still 0 were never made.
  ~TStatusListAccessible() override {
    for (const QAccessible::Id id : items_) {
      if (id != 0) QAccessible::deleteAccessibleInterface(id);
    }
  }

  int childCount() const override { return List()->LineCount(); }

  // Ids are made on first request and kept by index, so a reader gets the same object for a line
  // each time. child(3) on an empty items_ grows it to {0, 0, 0, id}.
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    if (items_.size() <= at) items_.resize(at + 1, 0);
    if (items_[at] == 0) {
      items_[at] =
          QAccessible::registerAccessibleInterface(new TStatusLineAccessible(List(), index));
    }
    return QAccessible::accessibleInterface(items_[at]);
  }

  // Searches only the items made so far; a line never asked for gives -1.
  int indexOfChild(const QAccessibleInterface* child) const override {
    for (std::size_t i = 0; i < items_.size(); ++i) {
      if (items_[i] != 0 && QAccessible::accessibleInterface(items_[i]) == child) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // x and y are screen coordinates. Lines are in order of Top, so the search stops at the first
  // line that starts below the point.
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = List()->viewport()->mapFromGlobal(QPoint(x, y));
    for (int i = 0; i < childCount(); ++i) {
      const QRect line = List()->LineRect(i);
      if (line.top() > at.y()) break;
      if (line.contains(at)) return child(i);
    }
    return nullptr;
  }

  // The line that holds the keyboard-focused link, only while the list has focus.
  QAccessibleInterface* focusChild() const override {
    const int line = List()->FocusedLink().first;
    return line >= 0 && List()->hasFocus() ? child(line) : nullptr;
  }

 private:
  // widget() is the list given to the constructor.
  TStatusListView* List() const { return static_cast<TStatusListView*>(widget()); }

  // The items' ids, by line; 0 for none made yet. A line that is gone leaves an item that is
  // no longer valid, dropped with the list.
  mutable std::vector<QAccessible::Id> items_;
};

// Answers only for a TStatusListView; nullptr for every other class leaves Qt to its other
// factories.
QAccessibleInterface* StatusListFactory(const QString& className, QObject* object) {
  if (className == QLatin1StringView(TStatusListView::staticMetaObject.className())) {
    if (auto* list = qobject_cast<TStatusListView*>(object)) return new TStatusListAccessible(list);
  }
  return nullptr;
}

// Called by every list; the first call installs the factory that Qt asks for a list's interface.
void InstallStatusListAccessibility() {
  // A function-local static is initialised once, so however many lists are made the factory is
  // installed once.
  static const bool kInstalled = [] {
    QAccessible::installFactory(&StatusListFactory);
    return true;
  }();
  (void)kInstalled;
}

// Tells screen readers, when one listens, that line `line` has a new text, or (line -1) that
// the lines were made anew.
void NotifyStatusLineChanged(TStatusListView* list, int line) {
  // With no assistive technology listening, no events are built.
  if (!QAccessible::isActive()) return;
  // A negative line tells readers to fetch the whole list again.
  if (line < 0) {
    QAccessibleEvent event(list, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
    return;
  }
  // The item's name is the line's text, so a changed line is a name change of that child.
  QAccessibleEvent event(list, QAccessible::NameChanged);
  event.setChild(line);
  QAccessible::updateAccessibility(&event);
}

// Tells screen readers that the keyboard focus moved to a link of line `line`.
void NotifyStatusLineFocused(TStatusListView* list, int line) {
  // A negative line, meaning no link has focus, sends nothing.
  if (!QAccessible::isActive() || line < 0) return;
  QAccessibleEvent event(list, QAccessible::Focus);
  event.setChild(line);
  QAccessible::updateAccessibility(&event);
}

}  // namespace

// Lines wrap to the viewport width (Rendered sets the text width), so there is no horizontal
// scroll bar.
TStatusListView::TStatusListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setFocusPolicy(Qt::StrongFocus);
  InstallStatusListAccessibility();
  // Tracking lets mouseMoveEvent set the cursor shape while no button is held.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  SetFramed(true);
}

TStatusListView::~TStatusListView() = default;

void TStatusListView::SetLines(const std::vector<std::string>& lines) {
  // Only the first `kept` old lines can be compared with the new ones; `counted` says whether the
  // number of lines stayed the same.
  const std::size_t kept = std::min(lines.size(), lines_.size());
  const bool counted = lines.size() == lines_.size();
  std::vector<int> changed;
  // Cached documents of lines past the new end are dropped.
  rendered_.erase(rendered_.lower_bound(static_cast<int>(lines.size())), rendered_.end());
  lines_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TLine& line = lines_[i];
    // An unchanged line keeps its measured height and its cached document.
    if (i < kept && line.Markup == lines[i]) continue;
    line.Markup = lines[i];
    // Single changes are recorded only when the count stayed the same; otherwise one reorder event
    // covers everything.
    if (counted) changed.push_back(static_cast<int>(i));
    // Until LayOut measures it in sight, a changed line counts as one row.
    line.Measured = false;
    line.Height = row_height_;
    rendered_.erase(static_cast<int>(i));
    if (static_cast<int>(i) == selectable_line_) {
      // A new text: what was selected of the old one is gone, and so is a drag over it.
      Select(0, 0);
      selecting_ = false;
    }
  }
  // With the selectable line now past the end, any drag stops.
  if (selectable_line_ >= LineCount()) selecting_ = false;
  // LinkCount gives 0 for a line that is gone, so this also drops a focus left on a removed line.
  if (focused_link_ && focused_link_->Link >= LinkCount(focused_link_->Line)) {
    focused_link_.reset();
  }
  // A press waiting for its release may point at a changed line; with it dropped, the release
  // activates nothing.
  pressed_.reset();
  LayOut();
  // A screen reader hears of a status that changed, and of lines made anew as one change.
  constexpr std::size_t kMostLinesTold = 16;
  // With 20 lines of which 17 changed, one reorder is sent; with 3 changed, three name changes.
  if (!counted || changed.size() > kMostLinesTold) {
    NotifyStatusLineChanged(this, -1);
  } else {
    for (const int i : changed) NotifyStatusLineChanged(this, i);
  }
}

// The colour is baked into the translated HTML, so every cached document is dropped, and with them
// the positions a selection referred to.
void TStatusListView::SetLinkColor(const QColor& color) {
  if (color == link_color_) return;
  link_color_ = color;
  rendered_.clear();
  Select(0, 0);
  LayOut();
}

// Selection positions belong to the selectable line's document, so a new line starts with none.
void TStatusListView::SetSelectableLine(int i) {
  selectable_line_ = i;
  Select(0, 0);
}

// The anchor and end are character positions in the selectable line's document; the cursor covers
// the range between them in either order.
QString TStatusListView::SelectedText() const {
  if (selectable_line_ < 0 || selectable_line_ >= LineCount() ||
      selection_anchor_ == selection_end_) {
    return {};
  }
  QTextCursor cursor(Rendered(selectable_line_).Document.get());
  cursor.setPosition(selection_anchor_);
  cursor.setPosition(selection_end_, QTextCursor::KeepAnchor);
  QString text = cursor.selection().toPlainText();
  // Pictures such as the logo show as object replacement characters in plain text.
  text.remove(QChar::ObjectReplacementCharacter);
  return text;
}

void TStatusListView::CopySelection() const {
  const QString text = SelectedText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

// The primary selection exists only on some platforms; an empty selection leaves the clipboard as
// it was.
void TStatusListView::OfferSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = SelectedText();
  if (clipboard->supportsSelection() && !text.isEmpty())
    clipboard->setText(text, QClipboard::Selection);
}

// The repaint happens only on a change, since a drag calls this on every mouse move.
void TStatusListView::Select(int anchor, int position) {
  if (anchor == selection_anchor_ && position == selection_end_) return;
  selection_anchor_ = anchor;
  selection_end_ = position;
  viewport()->update();
}

// Maps a viewport point to a character position in the selectable line. A point above the line
// gives 0 and one below gives the end, so a drag past the line selects to its start or end.
int TStatusListView::TextPositionAt(const QPoint& viewportPos) const {
  if (selectable_line_ < 0 || selectable_line_ >= LineCount()) return 0;
  const TLine& line = lines_[static_cast<std::size_t>(selectable_line_)];
  const QTextDocument& document = *Rendered(selectable_line_).Document;
  // The document counts a closing paragraph separator: "abc" has characterCount 4, so the last
  // position is 3.
  const int end = document.characterCount() - 1;
  const int contentY = viewportPos.y() + verticalScrollBar()->value();
  if (contentY < line.Top) return 0;
  if (contentY >= line.Top + line.Height) return end;
  const QPointF local(viewportPos.x() - kTextLeft, contentY - line.Top);
  // A fuzzy hit gives the nearest position; -1 is taken as the end.
  const int at = document.documentLayout()->hitTest(local, Qt::FuzzyHit);
  return at < 0 ? end : std::clamp(at, 0, end);
}

void TStatusListView::SetFramed(bool framed) {
  setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
}

int TStatusListView::LineCount() const { return static_cast<int>(lines_.size()); }

int TStatusListView::RenderedLineCount() const { return static_cast<int>(rendered_.size()); }

// A line without a cached document is translated into a throwaway document, so asking for its text
// renders nothing that LayOut would have to drop.
QString TStatusListView::LineText(int i) const {
  if (i < 0 || i >= LineCount()) return {};
  QString text;
  if (const auto held = rendered_.find(i); held != rendered_.end()) {
    text = held->second.Document->toPlainText();
  } else {
    // Read from a document of its own that is not kept: a line out of sight stays unrendered.
    const std::unique_ptr<QTextDocument> document = NewDocument();
    document->setHtml(
        TranslateMarkup(lines_[static_cast<std::size_t>(i)].Markup, link_color_).Html);
    text = document->toPlainText();
  }
  text.remove(QChar::ObjectReplacementCharacter);
  return text;
}

QRect TStatusListView::LineRect(int i) const {
  if (i < 0 || i >= LineCount()) return {};
  const TLine& line = lines_[static_cast<std::size_t>(i)];
  // Top is the line's offset in the whole content; less the scroll value it is in viewport
  // coordinates.
  return {0, line.Top - verticalScrollBar()->value(), viewport()->width(), line.Height};
}

QRect TStatusListView::LinkRect(int i, int link) const {
  if (i < 0 || i >= LineCount() || link < 0 || link >= LinkCount(i)) return {};
  const QTextDocument& document = *Rendered(i).Document;
  // Anchors carry the link's index as decimal text (link 2 is "2"), the same text HitAt parses.
  const QString href = QString::number(link);
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) {
        continue;
      }
      const QTextLayout* layout = block.layout();
      const int from = fragment.position() - block.position();
      // The rect is cut at the end of the row holding the link's start, so a link wrapped over two
      // rows gives the rect of its first row.
      const QTextLine row = layout->lineForTextPosition(from);
      if (!row.isValid()) return {};
      const int to = std::min(from + fragment.length(), row.textStart() + row.textLength());
      const QPointF origin = layout->position();
      const QRectF rect(origin.x() + row.cursorToX(from), origin.y() + row.y(),
                        row.cursorToX(to) - row.cursorToX(from), row.height());
      // Document coordinates are moved by the text inset and the line's top to give viewport
      // coordinates.
      return rect.toAlignedRect().translated(kTextLeft, LineRect(i).top());
    }
  }
  return {};
}

std::unique_ptr<QTextDocument> TStatusListView::NewDocument() const {
  auto document = std::make_unique<QTextDocument>();
  // The documents are never edited, so undo is turned off.
  document->setUndoRedoEnabled(false);
  OfferLogo(*document);
  return document;
}

void TStatusListView::OfferLogo(QTextDocument& document) const {
  // The picture store: the documents find the logo here rather than loading it themselves. On a
  // scaled screen it is the logo drawn at twice the size, which keeps the logical size of the
  // plain one.
  static const QImage kPlain = LoadPicture(QString::fromLatin1(kLogoResource));
  static const QImage kDoubled = LoadPicture(QString::fromLatin1(kLogoResource), 2.0);
  // Chosen by the ratio last seen in paintEvent, which calls this again for cached documents when
  // the ratio changes.
  document.addResource(QTextDocument::ImageResource,
                       QUrl(QStringLiteral("qrc") + QString::fromLatin1(kLogoResource)),
                       logo_ratio_ > 1.0 ? kDoubled : kPlain);
}

// A cache miss translates the markup and keeps the document and its anchor targets. The returned
// reference is usable only until rendered_ loses that entry, as SetLines, SetLinkColor and
// DropHiddenLines do.
TStatusListView::TRendered& TStatusListView::Rendered(int i) const {
  auto held = rendered_.find(i);
  if (held == rendered_.end()) {
    TRendered rendered;
    rendered.Document = NewDocument();
    TRichText rich = TranslateMarkup(lines_[static_cast<std::size_t>(i)].Markup, link_color_);
    rendered.Document->setHtml(rich.Html);
    // No margin: the document's height is the text's, and kTextLeft is the only inset.
    rendered.Document->setDocumentMargin(0);
    rendered.Anchors = std::move(rich.Anchors);
    held = rendered_.emplace(i, std::move(rendered)).first;
  }
  QTextDocument& document = *held->second.Document;
  // Font and width are synced on every call, since a cached document may predate a font change or
  // a resize.
  if (document.defaultFont() != font()) document.setDefaultFont(font());
  // Setting an unchanged width would lay the whole document out again.
  const int width = std::max(1, viewport()->width() - kTextLeft);
  if (document.textWidth() != width) document.setTextWidth(width);
  return held->second;
}

// Out of range gives 0, which NextLink and SetLines rely on. An uncached line is translated only
// when the quick scan allows a link, and the translation is then thrown away.
int TStatusListView::LinkCount(int line) const {
  if (line < 0 || line >= LineCount()) return 0;
  if (const auto held = rendered_.find(line); held != rendered_.end()) {
    return static_cast<int>(held->second.Anchors.size());
  }
  const std::string& markup = lines_[static_cast<std::size_t>(line)].Markup;
  if (!MayHoldLink(markup)) return 0;
  return static_cast<int>(TranslateMarkup(markup, link_color_).Anchors.size());
}

// Stacks the lines, measuring those in sight against the current width and font; the others
// keep the height they were measured at, or count as one row.
void TStatusListView::LayOut() {
  // Stack's changes to the scroll bar can call back here (through scrollContentsBy or a resize
  // when the bar appears); such calls return at once.
  if (laying_out_) return;
  laying_out_ = true;
  const int width = std::max(1, viewport()->width() - kTextLeft);
  const int clientHeight = viewport()->height();
  // A viewport of no height, as before the list is shown, falls back to kMaxLineHeight.
  const int maxHeight = clientHeight > 0 ? std::min(kMaxLineHeight, clientHeight) : kMaxLineHeight;
  row_height_ = std::clamp(fontMetrics().height(), 1, maxHeight);
  // A new width, cap or font voids every measurement; lines out of sight take the row height as
  // their estimate.
  if (width != laid_width_ || maxHeight != laid_max_height_ || font() != laid_font_) {
    laid_width_ = width;
    laid_max_height_ = maxHeight;
    laid_font_ = font();
    for (TLine& line : lines_) {
      line.Measured = false;
      line.Height = row_height_;
    }
  }
  Stack();
  // New heights move the lines below them, which can bring unmeasured lines into sight; measuring
  // repeats until no height changes, at most eight rounds.
  for (int round = 0; round < 8 && MeasureLinesInSight(); ++round) Stack();
  DropHiddenLines();
  laying_out_ = false;
  viewport()->update();
}

// Tops are a running sum of heights. Lines of 20, 40 and 20 in a 50-pixel viewport get tops 0, 20
// and 60 and a scroll range of 0 to 30.
void TStatusListView::Stack() {
  int top = 0;
  for (TLine& line : lines_) {
    line.Top = top;
    top += line.Height;
  }
  const int clientHeight = viewport()->height();
  QScrollBar* bar = verticalScrollBar();
  bar->setRange(0, std::max(0, top - clientHeight));
  bar->setPageStep(clientHeight);
  bar->setSingleStep(fontMetrics().height());
}

std::pair<int, int> TStatusListView::LinesInSight() const {
  // {0, -1} is an empty range, so loops from first to last do nothing.
  if (lines_.empty()) return {0, -1};
  const int scroll = verticalScrollBar()->value();
  int first = LineAt(scroll);
  if (first < 0) first = 0;
  int last = first;
  const int bottom = scroll + std::max(1, viewport()->height());
  while (last + 1 < LineCount() && lines_[static_cast<std::size_t>(last) + 1].Top < bottom) ++last;
  return {first, last};
}

bool TStatusListView::MeasureLinesInSight() {
  bool changed = false;
  const auto [first, last] = LinesInSight();
  for (int i = first; i <= last; ++i) {
    TLine& line = lines_[static_cast<std::size_t>(i)];
    if (line.Measured) continue;
    const QTextDocument& document = *Rendered(i).Document;
    // The document height is rounded up and clamped to 1 through the current cap.
    const int height = static_cast<int>(std::ceil(document.size().height()));
    line.Measured = true;
    const int clamped = std::clamp(height, 1, laid_max_height_);
    // True means some line's height changed, so LayOut stacks again.
    changed = changed || clamped != line.Height;
    line.Height = clamped;
  }
  return changed;
}

void TStatusListView::DropHiddenLines() {
  const auto [first, last] = LinesInSight();
  for (auto it = rendered_.begin(); it != rendered_.end();) {
    const int i = it->first;
    // The selectable line stays for selection and TextPositionAt, the focused link's line for
    // LinkRect when the focus frame is drawn.
    const bool keep = (i >= first && i <= last) || i == selectable_line_ ||
                      (focused_link_ && focused_link_->Line == i);
    it = keep ? std::next(it) : rendered_.erase(it);
  }
}

int TStatusListView::LineAt(int contentY) const {
  const auto after = std::upper_bound(lines_.begin(), lines_.end(), contentY,
                                      [](int y, const TLine& line) { return y < line.Top; });
  if (after == lines_.begin()) return -1;
  const int index = static_cast<int>(after - lines_.begin()) - 1;
  const TLine& line = lines_[static_cast<std::size_t>(index)];
  return contentY < line.Top + line.Height ? index : -1;
}

std::optional<TStatusListView::THit> TStatusListView::HitAt(const QPoint& viewportPos) const {
  const int contentY = viewportPos.y() + verticalScrollBar()->value();
  const int index = LineAt(contentY);
  if (index < 0) return std::nullopt;
  const TLine& line = lines_[static_cast<std::size_t>(index)];
  const TRendered& rendered = Rendered(index);
  const QPointF local(viewportPos.x() - kTextLeft, contentY - line.Top);
  const QString href = rendered.Document->documentLayout()->anchorAt(local);
  bool ok = false;
  const int link = href.toInt(&ok);
  // A point on a line but off any link gives Link -1; an href that is not a valid index into the
  // anchors counts as no link.
  return THit{index, ok && link >= 0 && link < rendered.Anchors.size() ? link : -1};
}

void TStatusListView::Activate(int line, int link) {
  // A copy: whoever hears the signal may change the lines.
  const QString target = Rendered(line).Anchors[link];
  if (OpensInShell(target)) {
    QDesktopServices::openUrl(QUrl(target));
  } else {
    emit AnchorClicked(line, target);
  }
  // LinkClicked is emitted for every target, whether the desktop opened it or AnchorClicked was
  // emitted.
  emit LinkClicked(line, target);
}

std::pair<int, int> TStatusListView::FocusedLink() const {
  if (!focused_link_) return {-1, -1};
  return {focused_link_->Line, focused_link_->Link};
}

std::optional<TStatusListView::THit> TStatusListView::NextLink(std::optional<THit> from,
                                                               bool forward) const {
  if (forward) {
    int line = from ? from->Line : 0;
    int link = from ? from->Link + 1 : 0;
    for (; line < LineCount(); ++line, link = 0) {
      if (link < LinkCount(line)) return THit{line, link};
    }
    return std::nullopt;
  }
  int line = from ? from->Line : LineCount() - 1;
  int link = from ? from->Link - 1 : LinkCount(line) - 1;
  for (;;) {
    if (link >= 0) return THit{line, link};
    if (--line < 0) return std::nullopt;
    link = LinkCount(line) - 1;
  }
}

// Dropping hidden lines afterwards keeps the new focus line's document and lets the old one's go
// once it is out of sight.
void TStatusListView::FocusLink(std::optional<THit> link) {
  focused_link_ = link;
  if (link) {
    ScrollToLine(link->Line);
    NotifyStatusLineFocused(this, link->Line);
  }
  DropHiddenLines();
  viewport()->update();
}

// A line above the viewport is scrolled to its top edge. One below is scrolled up to the bottom
// edge, but not past its own top: in a 100-pixel viewport a 50-pixel line at 80 moves up 30, while
// a 150-pixel line at 80 moves up 80 and shows its top.
void TStatusListView::ScrollToLine(int line) {
  const QRect rect = LineRect(line);
  QScrollBar* bar = verticalScrollBar();
  if (rect.top() < 0) {
    bar->setValue(bar->value() + rect.top());
  } else if (rect.bottom() >= viewport()->height()) {
    bar->setValue(bar->value() + std::min(rect.top(), rect.bottom() + 1 - viewport()->height()));
  }
}

// The focus frame is drawn only while this is on; keyboard navigation turns it on and losing focus
// to another widget turns it off.
void TStatusListView::ShowKeyboardCue(bool on) {
  if (on == keyboard_cue_) return;
  keyboard_cue_ = on;
  viewport()->update();
}

void TStatusListView::paintEvent(QPaintEvent* event) {
  // The window may have moved to a screen of another scale since the lines were made.
  if (const double ratio = viewport()->devicePixelRatioF(); ratio != logo_ratio_) {
    logo_ratio_ = ratio;
    // Only cached documents need the new picture; later ones get it through NewDocument.
    for (auto& held : rendered_) OfferLogo(*held.second.Document);
  }
  QPainter painter(viewport());
  // A picture drawn for 2x shrinks smoothly to screens between 1x and 2x.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The background is white and the text black whatever the palette says.
  painter.fillRect(event->rect(), Qt::white);
  const int scroll = verticalScrollBar()->value();
  const int width = viewport()->width();
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, Qt::black);
  // Drawing starts at the line under the top of the area to repaint; a point past the lines gives
  // -1, read as 0.
  const int first = std::max(0, LineAt(event->rect().top() + scroll));
  for (int i = first; i < LineCount(); ++i) {
    const TLine& line = lines_[static_cast<std::size_t>(i)];
    const QRect rect(0, line.Top - scroll, width, line.Height);
    if (rect.bottom() < event->rect().top()) continue;
    if (rect.top() > event->rect().bottom()) break;
    QTextDocument* document = Rendered(i).Document.get();
    painter.save();
    // Clipping to the line cuts a document taller than its clamped height.
    painter.setClipRect(rect.intersected(event->rect()));
    painter.translate(kTextLeft, rect.top());
    // After the translation the document's origin is the text's, so the clip starts kTextLeft to
    // its left.
    context.clip = QRectF(-kTextLeft, 0, width, line.Height);
    context.selections.clear();
    if (i == selectable_line_ && selection_anchor_ != selection_end_) {
      QAbstractTextDocumentLayout::Selection selection;
      selection.cursor = QTextCursor(document);
      selection.cursor.setPosition(selection_anchor_);
      selection.cursor.setPosition(selection_end_, QTextCursor::KeepAnchor);
      selection.format.setBackground(palette().brush(QPalette::Highlight));
      selection.format.setForeground(palette().brush(QPalette::HighlightedText));
      context.selections.push_back(selection);
    }
    document->documentLayout()->draw(&painter, context);
    painter.restore();
  }
  if (hasFocus() && keyboard_cue_) {
    // The link that has the focus, or the whole list when none has.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.backgroundColor = Qt::white;
    // The link's rect is widened a pixel each side so the frame does not touch the text.
    option.rect = focused_link_
                      ? LinkRect(focused_link_->Line, focused_link_->Link).adjusted(-1, 0, 1, 0)
                      : viewport()->rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void TStatusListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // LayOut voids every measurement when the width changed, so lines wrap anew.
  LayOut();
}

void TStatusListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) LayOut();
}

void TStatusListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto hit = HitAt(event->position().toPoint());
  // A press on a link only records it; activation waits for a release on the same link, so moving
  // off the link before release cancels it.
  if (hit && hit->Link >= 0) {
    pressed_ = hit;
    return;
  }
  pressed_.reset();
  if (hit && hit->Line == selectable_line_) {
    // The focus, for Ctrl+C.
    setFocus(Qt::MouseFocusReason);
    const int at = TextPositionAt(event->position().toPoint());
    Select(at, at);
    selecting_ = true;
  } else {
    Select(0, 0);
  }
  // Clicked is emitted for every left press that is not on a link.
  emit Clicked();
}

void TStatusListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // The end of a drag offers the selection as the primary selection.
  if (selecting_) {
    selecting_ = false;
    OfferSelection();
    return;
  }
  if (!pressed_) return;
  const THit pressed = *pressed_;
  pressed_.reset();
  const auto hit = HitAt(event->position().toPoint());
  if (hit && hit->Line == pressed.Line && hit->Link == pressed.Link) {
    Activate(pressed.Line, pressed.Link);
  }
}

void TStatusListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (selecting_) {
    // During a drag the anchor stays where the press was and the end follows the mouse.
    Select(selection_anchor_, TextPositionAt(at));
    return;
  }
  const auto hit = HitAt(at);
  if (hit && hit->Link >= 0) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else if (hit && hit->Line == selectable_line_) {
    viewport()->setCursor(Qt::IBeamCursor);
  } else {
    viewport()->unsetCursor();
  }
}

void TStatusListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const auto hit = HitAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !hit || hit->Line != selectable_line_ ||
      hit->Link >= 0) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  // Raw text keeps one character per document position, so WordAt's indexes can be used as
  // selection positions; where no word is found the selection is collapsed.
  const QString text = Rendered(selectable_line_).Document->toRawText();
  const auto [from, to] = WordAt(text, TextPositionAt(event->position().toPoint()));
  Select(from, to);
  selecting_ = false;
  OfferSelection();
}

void TStatusListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
      // These keys only turn on the focus frame here; scrolling is left to the base class below.
      ShowKeyboardCue(true);
      break;
    default:
      break;
  }
  // Copy is taken only with something selected; otherwise the key goes on to the base class.
  if (event->matches(QKeySequence::Copy) && !SelectedText().isEmpty()) {
    CopySelection();
    return;
  }
  // The keypad modifier is ignored, so Enter on the keypad counts as plain.
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (focused_link_ && plain &&
      (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
       event->key() == Qt::Key_Space)) {
    const THit link = *focused_link_;
    Activate(link.Line, link.Link);
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TStatusListView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // Tab focuses the first link and Backtab the last; with no links FocusLink gets nothing and the
  // frame goes round the whole list. Focus by mouse shows no frame.
  if (event->reason() == Qt::TabFocusReason) {
    ShowKeyboardCue(true);
    FocusLink(NextLink(std::nullopt, true));
  } else if (event->reason() == Qt::BacktabFocusReason) {
    ShowKeyboardCue(true);
    FocusLink(NextLink(std::nullopt, false));
  } else if (event->reason() == Qt::ShortcutFocusReason) {
    ShowKeyboardCue(true);
  }
  viewport()->update();
}

void TStatusListView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  // The link keeps its place for the next visit only when the window, not the list, lost it.
  if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason) {
    focused_link_.reset();
    ShowKeyboardCue(false);
  }
  viewport()->update();
}

bool TStatusListView::focusNextPrevChild(bool next) {
  // While the list has focus, Tab and Backtab step through its links; past the last or first, the
  // focus on links is cleared and Qt moves on to the next widget.
  if (hasFocus()) {
    ShowKeyboardCue(true);
    if (const auto link = NextLink(focused_link_, next)) {
      FocusLink(link);
      return true;
    }
    FocusLink(std::nullopt);
  }
  return QAbstractScrollArea::focusNextPrevChild(next);
}

void TStatusListView::contextMenuEvent(QContextMenuEvent* event) {
  // The menu only copies from the selectable line, so without one there is none.
  if (selectable_line_ < 0 || selectable_line_ >= LineCount()) return;
  QPoint where = event->globalPos();
  if (event->reason() == QContextMenuEvent::Mouse) {
    const auto hit = HitAt(event->pos());
    if (!hit || hit->Line != selectable_line_) return;
  } else {
    // From the keyboard: over the line, when there is something to copy.
    if (SelectedText().isEmpty()) return;
    where = viewport()->mapToGlobal(LineRect(selectable_line_).center());
  }
  QMenu menu(this);
  // The shortcut is shown in the menu; the action is enabled only with something selected.
  QAction* copy =
      menu.addAction(FromCp1251(text::kCopyText), this, &TStatusListView::CopySelection);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(!SelectedText().isEmpty());
  menu.exec(where);
}

void TStatusListView::scrollContentsBy(int, int) {
  // Lines that come into sight are laid out now; their heights may move what follows.
  LayOut();
}

}  // namespace pelmiro
