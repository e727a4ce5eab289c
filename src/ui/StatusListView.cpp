#include "ui/StatusListView.h"

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <cmath>

#include "ui/Markup.h"
#include "ui/Pictures.h"

namespace pelmiro {
namespace {
constexpr int TextLeft = 2;  // text stands this far from the left edge of its line
constexpr int MaxLineHeight = 255;

bool OpensInShell(const QString& target) {
  return target.contains(u"://") || target.contains(u"mailto:");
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
  }
  Pressed_.reset();
  LayOut();
}

void TStatusListView::SetLinkColor(const QColor& color) {
  if (color == LinkColor_) return;
  LinkColor_ = color;
  for (TLine& line : Lines_) Render(line);
  LayOut();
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
    // The picture store: the documents find the logo here rather than loading it themselves.
    static const QImage logo = LoadPicture(QString::fromLatin1(LogoResource));
    line.Document->addResource(QTextDocument::ImageResource,
                               QUrl(QStringLiteral("qrc") + QString::fromLatin1(LogoResource)),
                               logo);
  }
  TRichText rich = TranslateMarkup(line.Markup, LinkColor_);
  line.Document->setHtml(rich.Html);
  line.Document->setDocumentMargin(0);
  line.Anchors = std::move(rich.Anchors);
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
  QPainter painter(viewport());
  painter.fillRect(event->rect(), Qt::white);
  const int scroll = verticalScrollBar()->value();
  const int width = viewport()->width();
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  context.palette.setColor(QPalette::Text, Qt::black);
  for (const TLine& line : Lines_) {
    const QRect rect(0, line.Top - scroll, width, line.Height);
    if (rect.bottom() < event->rect().top()) continue;
    if (rect.top() > event->rect().bottom()) break;
    painter.save();
    painter.setClipRect(rect.intersected(event->rect()));
    painter.translate(TextLeft, rect.top());
    context.clip = QRectF(-TextLeft, 0, width, line.Height);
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
  emit Clicked();
}

void TStatusListView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !Pressed_) return;
  const THit pressed = *Pressed_;
  Pressed_.reset();
  const auto hit = HitAt(event->position().toPoint());
  if (hit && hit->Line == pressed.Line && hit->Link == pressed.Link) {
    Activate(pressed.Line, pressed.Link);
  }
}

void TStatusListView::mouseMoveEvent(QMouseEvent* event) {
  const auto hit = HitAt(event->position().toPoint());
  if (hit && hit->Link >= 0) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->unsetCursor();
  }
}

void TStatusListView::scrollContentsBy(int, int) { viewport()->update(); }

}  // namespace pelmiro
