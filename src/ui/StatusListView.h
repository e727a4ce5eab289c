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
// Lines are not selectable and take no focus mark. Links to web or mail addresses are opened
// by the list itself; any other link is reported through AnchorClicked.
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
  void LayOut();
  int LineAt(int contentY) const;
  std::optional<THit> HitAt(const QPoint& viewportPos) const;
  void Activate(int line, int link);

  std::vector<TLine> Lines_;
  QColor LinkColor_{0, 0, 255};
  std::optional<THit> Pressed_;
};

}  // namespace pelmiro
