// A drag source for the end-to-end tests: a small window titled "dragsource" that, when the left
// button goes down in it, drags the files named on its command line, as a file manager does; it ends
// when the drag has ended, with status 0 when it was dropped and taken.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

namespace {

class Source : public QWidget {
 public:
  explicit Source(QList<QUrl> urls) : urls_(std::move(urls)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setUrls(urls_);
    drag->setMimeData(mime);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    QApplication::exit(action == Qt::CopyAction ? 0 : 1);
  }

 private:
  QList<QUrl> urls_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QList<QUrl> urls;
  for (int i = 1; i < argc; ++i) urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
  Source source(urls);
  source.setWindowTitle(QStringLiteral("dragsource"));
  source.setGeometry(700, 500, 120, 120);
  source.show();
  return app.exec();
}
