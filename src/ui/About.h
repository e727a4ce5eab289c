#pragma once

#include <QDialog>
#include <QRect>
#include <memory>

namespace Ui {
class AboutForm;
}

namespace pelmiro {

class TStatusListView;

// The About box: created once, hidden, shown modally by the main window. A borderless white
// window with the program's name and one line about its version and service; a click anywhere
// closes it with the result OK, and the link also opens the service's home page.
class TAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TAboutForm(QWidget* parent = nullptr);
  ~TAboutForm() override;

  TStatusListView* List() const;
  // Where the title is painted: its top-left corner and its size in the title font.
  QRect TitleRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  void stCloseClick();
  QFont TitleFont() const;

  std::unique_ptr<Ui::AboutForm> ui_;
};

}  // namespace pelmiro
