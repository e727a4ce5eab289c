#include "ui/About.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <string>

#include "BuildConfig.h"
#include "common/StatusList.h"
#include "common/Texts.h"
#include "ui/Markup.h"
#include "ui/QtText.h"
#include "ui/StatusListView.h"
#include "ui_About.h"

namespace pelmiro {
namespace {
constexpr int kTitleTop = 8;
constexpr int kTitlePointSize = 16;
// Who made the program (Windows-1251: 0xA9 is the copyright sign).
const char* const kRightsLine = "\xA9 Pelmiro developers";
// What a markup line reads as, line breaks kept.
QString PlainText(const std::string& markup) {
  QTextDocument document;
  document.setHtml(TranslateMarkup(markup, Qt::black).Html);
  QString plain = document.toPlainText();
  plain.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
  return plain;
}

}  // namespace

TAboutForm::TAboutForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      ui_(std::make_unique<Ui::AboutForm>()) {
  ui_->setupUi(this);
  setFixedSize(383, 115);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
  setAutoFillBackground(true);

  ui_->meAbout->SetLinkColor(QColor(0, 0, 255));
  ui_->meAbout->SetFramed(false);
  connect(ui_->meAbout, &TStatusListView::Clicked, this, &TAboutForm::stCloseClick);
  // The view opens the home page itself; the box goes as well.
  connect(ui_->meAbout, &TStatusListView::LinkClicked, this, &TAboutForm::stCloseClick);
  FormCreate();
}

TAboutForm::~TAboutForm() = default;

TStatusListView* TAboutForm::List() const { return ui_->meAbout; }

void TAboutForm::FormCreate() {
  const std::string line = text::kVersionPrefix + build::Version + text::kServicePrefix +
                           "<a href=\"" + HomePageUrl(build::ServiceHost) + "\">Qinsor</a><br>" +
                           kRightsLine;
  ui_->meAbout->SetLines({line});
  // The title is painted and the box has no title bar: a screen reader gets both as text. (Not
  // as the window's title, which would give the desktop two windows of the main window's name.)
  setAccessibleName(FromCp1251(text::kAppTitle));
  setAccessibleDescription(PlainText(line));
}

void TAboutForm::stCloseClick() { done(QDialog::Accepted); }

void TAboutForm::keyPressEvent(QKeyEvent* event) {
  // Without a mouse: Enter or Space closes the box as a click does (Escape already does).
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      stCloseClick();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

QFont TAboutForm::TitleFont() const {
  QFont title_font = font();  // the face stays the window's
  title_font.setPointSize(kTitlePointSize);
  return title_font;
}

QRect TAboutForm::TitleRect() const {
  const QFontMetrics metrics(TitleFont());
  const int text_width = metrics.horizontalAdvance(FromCp1251(text::kAppTitle));
  return QRect((width() - text_width) / 2, kTitleTop, text_width, metrics.height());
}

void TAboutForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  // A thin black outline along the edges, as thick on every side: a whole number of device
  // pixels (one at 1x, two at 2x). A one-pixel pen on the edge pixels' centres would come out
  // one device pixel thick on the top and left and two on the other sides of a 2x screen.
  const double ratio = devicePixelRatioF();
  const double line = std::max(1.0, std::round(ratio)) / ratio;
  const QRectF face(rect());
  for (const QRectF& side : {QRectF(face.left(), face.top(), face.width(), line),
                             QRectF(face.left(), face.bottom() - line, face.width(), line),
                             QRectF(face.left(), face.top(), line, face.height()),
                             QRectF(face.right() - line, face.top(), line, face.height())}) {
    painter.fillRect(side, Qt::black);
  }

  const QRect title = TitleRect();
  painter.setFont(TitleFont());
  painter.setPen(Qt::black);
  // Qt places text by its baseline; the title's top stands at kTitleTop.
  painter.drawText(title.left(), title.top() + QFontMetrics(TitleFont()).ascent(),
                   FromCp1251(text::kAppTitle));
}

void TAboutForm::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    stCloseClick();
    return;
  }
  QDialog::mouseReleaseEvent(event);
}

void TAboutForm::showEvent(QShowEvent* event) {
  // Centred on the screen, wherever the main window stands.
  if (!event->spontaneous()) {
    const QScreen* on = parentWidget() ? parentWidget()->screen() : screen();
    if (on) move(on->geometry().center() - rect().center());
  }
  QDialog::showEvent(event);
}

}  // namespace pelmiro
