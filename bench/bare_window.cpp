// The yardstick of the start-up benchmark: a bare Qt Widgets window of the editor's size that
// quits after its first painted frame.
#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace {
class TBareWindow : public QWidget
{
protected:
    void paintEvent(QPaintEvent *AEvent) override
    {
        QWidget::paintEvent(AEvent);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TBareWindow window;
    window.setFixedSize(404, 720);
    window.show();
    return app.exec();
}
