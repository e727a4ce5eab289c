#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTextDocument;

namespace pelmiro {

// A column of markup lines (see Markup.h), each as tall as its content, on a white face.
// Lines take no selection but for one line that may be made selectable.
// Links to web or mail addresses are opened by the list itself; any other link is reported
// through AnchorClicked.
//
// The list may hold many thousands of lines (one per domain): only the lines in sight are laid
// out and kept as documents. A line never seen counts as one row tall until it comes into sight.
//
// From the keyboard, Tab and Shift+Tab go from link to link (and on to the next control after the
// last one), Enter or Space follows the link that has the focus. The focus is marked once the
// keyboard is used, as a desktop marks it: a click or the window's activation shows no mark.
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
  // How many lines are held laid out now (those in sight and the selectable one).
  int RenderedLineCount() const;

  // Lets the text of line `i` be selected with the mouse (a drag, or a double-click for one word,
  // such as an address) and copied (Ctrl+C, or "Копировать" in the line's context menu); its
  // links work as in any other line. -1: no line. A new text in the line drops the selection.
  void SetSelectableLine(int i);
  // The text selected in that line, rows separated by '\n'; empty when there is none.
  QString SelectedText() const;
  // Puts the selected text on the clipboard.
  void CopySelection() const;

  // The link that has the keyboard focus: {line, link}, or {-1, -1}.
  std::pair<int, int> FocusedLink() const;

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
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

 private:
  struct TLine {
    std::string Markup;
    int Top = 0;
    int Height = 0;
    bool Measured = false;  // Height is the laid-out one, not the one-row guess
  };
  // A line laid out, while it is in sight.
  struct TRendered {
    std::unique_ptr<QTextDocument> Document;
    QStringList Anchors;
  };
  struct THit {
    int Line = -1;
    int Link = -1;  // index into the line's anchors, -1 when not on a link
  };

  // The laid-out line `i`, made when it is not held.
  TRendered& Rendered(int i) const;
  std::unique_ptr<QTextDocument> NewDocument() const;
  // Puts the logo into a line's picture store, drawn for the screen's scale.
  void OfferLogo(QTextDocument& document) const;
  void LayOut();
  void Stack();
  // Lays out the lines in sight until their heights hold; true when a height changed.
  bool MeasureLinesInSight();
  // Forgets the documents of lines out of sight.
  void DropHiddenLines();
  std::pair<int, int> LinesInSight() const;
  int LineAt(int contentY) const;
  std::optional<THit> HitAt(const QPoint& viewportPos) const;
  void Activate(int line, int link);
  int LinkCount(int line) const;
  // The next (or previous) link from `from`; nothing past the last (before the first).
  std::optional<THit> NextLink(std::optional<THit> from, bool forward) const;
  void FocusLink(std::optional<THit> link);
  void ScrollToLine(int line);
  // Where a point of the viewport falls in the selectable line's text, as a position in its
  // document: above the line its start, below the line its end.
  int TextPositionAt(const QPoint& viewportPos) const;
  void Select(int anchor, int position);
  // The selection ends in the X11 primary selection too, where there is one.
  void OfferSelection() const;
  void ShowKeyboardCue(bool on);

  std::vector<TLine> lines_;
  mutable std::map<int, TRendered> rendered_;
  QColor link_color_{0, 0, 255};
  // What the measured heights were measured against; a change measures again.
  int laid_width_ = -1;
  int laid_max_height_ = -1;
  QFont laid_font_;
  int row_height_ = 1;
  bool laying_out_ = false;
  std::optional<THit> pressed_;
  std::optional<THit> focused_link_;
  bool keyboard_cue_ = false;
  int selectable_line_ = -1;
  // The selection in the selectable line, as positions in its document; equal when none.
  int selection_anchor_ = 0;
  int selection_end_ = 0;
  bool selecting_ = false;  // the left button went down in the line's text and is still down
  // The screen scale the logo in the lines' picture stores was chosen for.
  double logo_ratio_ = 1.0;
};

}  // namespace pelmiro
