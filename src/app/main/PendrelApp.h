#pragma once
// The root of the app: the navigator of named routes, starting at "/".

#include <QWidget>

namespace pendrel::app {

class Navigator;

class PendrelApp : public QWidget {
    Q_OBJECT
public:
    static inline const QString title = QStringLiteral("Pendrel App");
    static inline const QString initialRoute = QStringLiteral("/");

    explicit PendrelApp(QWidget *parent = nullptr);

    Navigator *navigator() const { return _navigator; }

private:
    Navigator *_navigator;
};

} // namespace pendrel::app
