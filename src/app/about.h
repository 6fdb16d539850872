#pragma once

#include <QUrl>

#include <QDialog>

class QLabel;
class QPushButton;

namespace rankora {

// The About window: the program's picture, name, version and release date,
// the textbook it rests on, the authors, and a button that opens the
// program's web page.
class TAboutBox : public QDialog {
    Q_OBJECT

  public:
    explicit TAboutBox(QWidget* parent = nullptr);

    void setVersion(const QString& version, const QString& date);
    void setPageUrl(const QUrl& url) { pageUrl_ = url; }
    const QUrl& pageUrl() const { return pageUrl_; }

    // Opens the web page in the desktop's browser and closes the window.
    void VisitSiteButtonClick();

  private:
    QLabel* versionlab_;
    QLabel* datelab_;
    QUrl pageUrl_;
};

}  // namespace rankora
