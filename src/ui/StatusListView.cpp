#include "ui/StatusListView.h"

#include <QAbstractTextDocumentLayout>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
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
constexpr int TextLeft = 2;  // text stands this far from the left edge of its line
constexpr int MaxLineHeight = 255;

bool OpensInShell(const QString& target) {
  return target.contains(u"://") || target.contains(u"mailto:");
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
  if (!inWord(at)) {
    if (!inWord(at - 1)) return {at, at};
    --at;
  }
  int from = at;
  int to = at + 1;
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
}  // namespace

TStatusListView::TStatusListView(QWidget* parent) : QAbstractScrollArea(parent) {
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  SetFramed(true);
}

TStatusListView::~TStatusListView() = default;

void TStatusListView::SetLines(const std::vector<std::string>& lines) {
  const std::size_t kept = std::min(lines.size(), Lines_.size());
  Lines_.resize(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TLine& line = Lines_[i];
    if (i < kept && line.Markup == lines[i]) continue;
    line.Markup = lines[i];
    Render(line);
    if (static_cast<int>(i) == SelectableLine_) {
      // A new text: what was selected of the old one is gone, and so is a drag over it.
      Select(0, 0);
      Selecting_ = false;
    }
  }
  if (SelectableLine_ >= LineCount()) Selecting_ = false;
  Pressed_.reset();
  LayOut();
}

void TStatusListView::SetLinkColor(const QColor& color) {
  if (color == LinkColor_) return;
  LinkColor_ = color;
  for (TLine& line : Lines_) Render(line);
  Select(0, 0);
  LayOut();
}

void TStatusListView::SetSelectableLine(int i) {
  SelectableLine_ = i;
  Select(0, 0);
}

QString TStatusListView::SelectedText() const {
  if (SelectableLine_ < 0 || SelectableLine_ >= LineCount() || SelectionAnchor_ == SelectionEnd_)
    return {};
  QTextCursor cursor(Lines_[static_cast<std::size_t>(SelectableLine_)].Document.get());
  cursor.setPosition(SelectionAnchor_);
  cursor.setPosition(SelectionEnd_, QTextCursor::KeepAnchor);
  QString text = cursor.selection().toPlainText();
  text.remove(QChar::ObjectReplacementCharacter);
  return text;
}

void TStatusListView::CopySelection() const {
  const QString text = SelectedText();
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void TStatusListView::OfferSelection() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  const QString text = SelectedText();
  if (clipboard->supportsSelection() && !text.isEmpty())
    clipboard->setText(text, QClipboard::Selection);
}

void TStatusListView::Select(int anchor, int position) {
  if (anchor == SelectionAnchor_ && position == SelectionEnd_) return;
  SelectionAnchor_ = anchor;
  SelectionEnd_ = position;
  viewport()->update();
}

int TStatusListView::TextPositionAt(const QPoint& viewportPos) const {
  if (SelectableLine_ < 0 || SelectableLine_ >= LineCount()) return 0;
  const TLine& line = Lines_[static_cast<std::size_t>(SelectableLine_)];
  const int end = line.Document->characterCount() - 1;
  const int contentY = viewportPos.y() + verticalScrollBar()->value();
  if (contentY < line.Top) return 0;
  if (contentY >= line.Top + line.Height) return end;
  const QPointF local(viewportPos.x() - TextLeft, contentY - line.Top);
  const int at = line.Document->documentLayout()->hitTest(local, Qt::FuzzyHit);
  return at < 0 ? end : std::clamp(at, 0, end);
}

void TStatusListView::SetFramed(bool framed) {
  setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
  setFrameShadow(QFrame::Sunken);
}

int TStatusListView::LineCount() const { return static_cast<int>(Lines_.size()); }

QString TStatusListView::LineText(int i) const {
  if (i < 0 || i >= LineCount()) return {};
  QString text = Lines_[static_cast<std::size_t>(i)].Document->toPlainText();
  text.remove(QChar::ObjectReplacementCharacter);
  return text;
}

QRect TStatusListView::LineRect(int i) const {
  if (i < 0 || i >= LineCount()) return {};
  const TLine& line = Lines_[static_cast<std::size_t>(i)];
  return {0, line.Top - verticalScrollBar()->value(), viewport()->width(), line.Height};
}

QRect TStatusListView::LinkRect(int i, int link) const {
  if (i < 0 || i >= LineCount()) return {};
  const TLine& line = Lines_[static_cast<std::size_t>(i)];
  const QString href = QString::number(link);
  for (QTextBlock block = line.Document->begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href) {
        continue;
      }
      const QTextLayout* layout = block.layout();
      const int from = fragment.position() - block.position();
      const QTextLine row = layout->lineForTextPosition(from);
      if (!row.isValid()) return {};
      const int to = std::min(from + fragment.length(), row.textStart() + row.textLength());
      const QPointF origin = layout->position();
      const QRectF rect(origin.x() + row.cursorToX(from), origin.y() + row.y(),
                        row.cursorToX(to) - row.cursorToX(from), row.height());
      return rect.toAlignedRect().translated(TextLeft, LineRect(i).top());
    }
  }
  return {};
}

void TStatusListView::Render(TLine& line) {
  if (!line.Document) {
    line.Document = std::make_unique<QTextDocument>();
    line.Document->setUndoRedoEnabled(false);
    OfferLogo(*line.Document);
  }
  TRichText rich = TranslateMarkup(line.Markup, LinkColor_);
  line.Document->setHtml(rich.Html);
  line.Document->setDocumentMargin(0);
  line.Anchors = std::move(rich.Anchors);
}

void TStatusListView::OfferLogo(QTextDocument& document) const {
  // The picture store: the documents find the logo here rather than loading it themselves. On a
  // scaled screen it is the logo drawn at twice the size, which keeps the logical size of the
  // plain one.
  static const QImage plain = LoadPicture(QString::fromLatin1(LogoResource));
  static const QImage doubled = LoadPicture(QString::fromLatin1(LogoResource), 2.0);
  document.addResource(QTextDocument::ImageResource,
                       QUrl(QStringLiteral("qrc") + QString::fromLatin1(LogoResource)),
                       logo_ratio_ > 1.0 ? doubled : plain);
}

// Measures every line against the current width and font and stacks them.
void TStatusListView::LayOut() {
  const int width = std::max(1, viewport()->width() - TextLeft);
  const int clientHeight = viewport()->height();
  const int maxHeight = clientHeight > 0 ? std::min(MaxLineHeight, clientHeight) : MaxLineHeight;
  int top = 0;
  for (TLine& line : Lines_) {
    QTextDocument& document = *line.Document;
    if (document.defaultFont() != font()) document.setDefaultFont(font());
    // Setting an unchanged width would lay the whole document out again.
    if (document.textWidth() != width) document.setTextWidth(width);
    const int height = static_cast<int>(std::ceil(document.size().height()));
    line.Top = top;
    line.Height = std::clamp(height, 1, maxHeight);
    top += line.Height;
  }
  verticalScrollBar()->setRange(0, std::max(0, top - clientHeight));
  verticalScrollBar()->setPageStep(clientHeight);
  verticalScrollBar()->setSingleStep(fontMetrics().height());
  viewport()->update();
}

int TStatusListView::LineAt(int contentY) const {
  const auto after = std::upper_bound(Lines_.begin(), Lines_.end(), contentY,
                                      [](int y, const TLine& line) { return y < line.Top; });
  if (after == Lines_.begin()) return -1;
  const int index = static_cast<int>(after - Lines_.begin()) - 1;
  const TLine& line = Lines_[static_cast<std::size_t>(index)];
  return contentY < line.Top + line.Height ? index : -1;
}

std::optional<TStatusListView::THit> TStatusListView::HitAt(const QPoint& viewportPos) const {
  const int contentY = viewportPos.y() + verticalScrollBar()->value();
  const int index = LineAt(contentY);
  if (index < 0) return std::nullopt;
  const TLine& line = Lines_[static_cast<std::size_t>(index)];
  const QPointF local(viewportPos.x() - TextLeft, contentY - line.Top);
  const QString href = line.Document->documentLayout()->anchorAt(local);
  bool ok = false;
  const int link = href.toInt(&ok);
  return THit{index, ok && link >= 0 && link < line.Anchors.size() ? link : -1};
}

void TStatusListView::Activate(int line, int link) {
  // A copy: whoever hears the signal may change the lines.
  const QString target = Lines_[static_cast<std::size_t>(line)].Anchors[link];
  if (OpensInShell(target)) {
    QDesktopServices::openUrl(QUrl(target));
  } else {
    emit AnchorClicked(line, target);
  }
  emit LinkClicked(line, target);
}

void TStatusListView::paintEvent(QPaintEvent* event) {
  // The window may have moved to a screen of another scale since the lines were made.
  if (const double ratio = viewport()->devicePixelRatioF(); ratio != logo_ratio_) {
    logo_ratio_ = ratio;
    for (TLine& line : Lines_) OfferLogo(*line.Document);
  }
  QPainter painter(viewport());
  // A picture drawn for 2x shrinks smoothly to screens between 1x and 2x.
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.fillRect(event->rect(), Qt::white);
  const int scroll = verticalScrollBar()->value();
  const int width = viewport()->width();
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, Qt::black);
  for (std::size_t i = 0; i < Lines_.size(); ++i) {
    const TLine& line = Lines_[i];
    const QRect rect(0, line.Top - scroll, width, line.Height);
    if (rect.bottom() < event->rect().top()) continue;
    if (rect.top() > event->rect().bottom()) break;
    painter.save();
    painter.setClipRect(rect.intersected(event->rect()));
    painter.translate(TextLeft, rect.top());
    context.clip = QRectF(-TextLeft, 0, width, line.Height);
    context.selections.clear();
    if (static_cast<int>(i) == SelectableLine_ && SelectionAnchor_ != SelectionEnd_) {
      QAbstractTextDocumentLayout::Selection selection;
      selection.cursor = QTextCursor(line.Document.get());
      selection.cursor.setPosition(SelectionAnchor_);
      selection.cursor.setPosition(SelectionEnd_, QTextCursor::KeepAnchor);
      selection.format.setBackground(palette().brush(QPalette::Highlight));
      selection.format.setForeground(palette().brush(QPalette::HighlightedText));
      context.selections.push_back(selection);
    }
    line.Document->documentLayout()->draw(&painter, context);
    painter.restore();
  }
}

void TStatusListView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  LayOut();
}

void TStatusListView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) LayOut();
}

void TStatusListView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const auto hit = HitAt(event->position().toPoint());
  if (hit && hit->Link >= 0) {
    Pressed_ = hit;
    return;
  }
  Pressed_.reset();
  if (hit && hit->Line == SelectableLine_) {
    // The focus, for Ctrl+C; the list draws no mark for it.
    setFocus(Qt::MouseFocusReason);
    const int at = TextPositionAt(event->position().toPoint());
    Select(at, at);
    Selecting_ = true;
  } else {
    Select(0, 0);
  }
  emit Clicked();
}

void TStatusListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  if (Selecting_) {
    Selecting_ = false;
    OfferSelection();
    return;
  }
  if (!Pressed_) return;
  const THit pressed = *Pressed_;
  Pressed_.reset();
  const auto hit = HitAt(event->position().toPoint());
  if (hit && hit->Line == pressed.Line && hit->Link == pressed.Link) {
    Activate(pressed.Line, pressed.Link);
  }
}

void TStatusListView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (Selecting_) {
    Select(SelectionAnchor_, TextPositionAt(at));
    return;
  }
  const auto hit = HitAt(at);
  if (hit && hit->Link >= 0) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else if (hit && hit->Line == SelectableLine_) {
    viewport()->setCursor(Qt::IBeamCursor);
  } else {
    viewport()->unsetCursor();
  }
}

void TStatusListView::mouseDoubleClickEvent(QMouseEvent* event) {
  const auto hit = HitAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || !hit || hit->Line != SelectableLine_ || hit->Link >= 0) {
    QAbstractScrollArea::mouseDoubleClickEvent(event);
    return;
  }
  const QString text = Lines_[static_cast<std::size_t>(SelectableLine_)].Document->toRawText();
  const auto [from, to] = WordAt(text, TextPositionAt(event->position().toPoint()));
  Select(from, to);
  Selecting_ = false;
  OfferSelection();
}

void TStatusListView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) && !SelectedText().isEmpty()) {
    CopySelection();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void TStatusListView::contextMenuEvent(QContextMenuEvent* event) {
  if (SelectableLine_ < 0 || SelectableLine_ >= LineCount()) return;
  QPoint where = event->globalPos();
  if (event->reason() == QContextMenuEvent::Mouse) {
    const auto hit = HitAt(event->pos());
    if (!hit || hit->Line != SelectableLine_) return;
  } else {
    // From the keyboard: over the line, when there is something to copy.
    if (SelectedText().isEmpty()) return;
    where = viewport()->mapToGlobal(LineRect(SelectableLine_).center());
  }
  QMenu menu(this);
  QAction* copy = menu.addAction(FromCp1251(text::CopyText), this, &TStatusListView::CopySelection);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(!SelectedText().isEmpty());
  menu.exec(where);
}

void TStatusListView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace pelmiro
