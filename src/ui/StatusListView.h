#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTextDocument;

namespace pelmiro {

// A column of markup lines (see Markup.h), each as tall as its content, on a white face.
// Lines take no focus mark and, but for one line that may be made selectable, no selection.
// Links to web or mail addresses are opened by the list itself; any other link is reported
// through AnchorClicked.
class TStatusListView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit TStatusListView(QWidget* parent = nullptr);
  ~TStatusListView() override;

  // Shows `lines` (Windows-1251 markup); only the lines that differ from those shown are
  // rendered again.
  void SetLines(const std::vector<std::string>& lines);
  void SetLinkColor(const QColor& color);
  void SetFramed(bool framed);

  int LineCount() const;
  // The line as rendered, in plain text; rows are separated by '\n'.
  QString LineText(int i) const;
  // Where line `i` stands, in viewport coordinates (the list may be scrolled).
  QRect LineRect(int i) const;
  // Where the first piece of link number `link` (0, 1, ... within the line) of line `i` is
  // drawn, in viewport coordinates; empty when there is no such link.
  QRect LinkRect(int i, int link) const;

  // Lets the text of line `i` be selected with the mouse (a drag, or a double-click for one word,
  // such as an address) and copied (Ctrl+C, or "Копировать" in the line's context menu); its
  // links work as in any other line. -1: no line. A new text in the line drops the selection.
  void SetSelectableLine(int i);
  // The text selected in that line, rows separated by '\n'; empty when there is none.
  QString SelectedText() const;
  // Puts the selected text on the clipboard.
  void CopySelection() const;

 signals:
  // A link whose target holds neither "://" nor "mailto:"; `anchor` is the target as written.
  void AnchorClicked(int index, const QString& anchor);
  // Any link, after it has been opened or reported.
  void LinkClicked(int index, const QString& anchor);
  // A press in the list that is not on a link.
  void Clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct TLine {
    std::string Markup;
    std::unique_ptr<QTextDocument> Document;
    QStringList Anchors;
    int Top = 0;
    int Height = 0;
  };
  struct THit {
    int Line = -1;
    int Link = -1;  // index into the line's anchors, -1 when not on a link
  };

  void Render(TLine& line);
  // Puts the logo into a line's picture store, drawn for the screen's scale.
  void OfferLogo(QTextDocument& document) const;
  void LayOut();
  int LineAt(int contentY) const;
  std::optional<THit> HitAt(const QPoint& viewportPos) const;
  void Activate(int line, int link);
  // Where a point of the viewport falls in the selectable line's text, as a position in its
  // document: above the line its start, below the line its end.
  int TextPositionAt(const QPoint& viewportPos) const;
  void Select(int anchor, int position);
  // The selection ends in the X11 primary selection too, where there is one.
  void OfferSelection() const;

  std::vector<TLine> Lines_;
  QColor LinkColor_{0, 0, 255};
  std::optional<THit> Pressed_;
  int SelectableLine_ = -1;
  // The selection in the selectable line, as positions in its document; equal when none.
  int SelectionAnchor_ = 0;
  int SelectionEnd_ = 0;
  bool Selecting_ = false;  // the left button went down in the line's text and is still down
  // The screen scale the logo in the lines' picture stores was chosen for.
  double logo_ratio_ = 1.0;
};

}  // namespace pelmiro
