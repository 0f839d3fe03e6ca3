#pragma once
// Recording fakes of the platform services, for widget tests. Each fake
// remembers what it was asked and answers as the test scripts it.

#include "platform/Services.h"
#include "time/Clock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QMap>
#include <QSize>
#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace pendrel::test {

using namespace pendrel::app;

class FakeWindow final : public WindowService {
public:
    void setTitle(const QString &t) override { title = t; }
    void setMinimumSize(int w, int h) override { minimumSize = {w, h}; }
    void setMaximumSize(int w, int h) override { maximumSize = {w, h}; }
    QString title;
    QSize minimumSize;
    QSize maximumSize;
};

class FakeDirectories final : public DirectoryProvider {
public:
    explicit FakeDirectories(QString folder) : path(std::move(folder)) {}
    QString applicationSupportDirectory() override { return path; }
    QString path;
};

class FakePreferences final : public PreferenceStore {
public:
    void load() override { ++loads; }
    QString getString(const QString &key, const QString &defaultValue) const override
    {
        return values.value(key, defaultValue);
    }
    std::optional<QString> setString(const QString &key, const QString &value) override
    {
        if (std::optional<QString> error = std::exchange(failNextWrite, std::nullopt))
            return error;
        values.insert(key, value);
        return std::nullopt;
    }
    QMap<QString, QString> values;
    // The error text the next setString answers, storing nothing; one-shot.
    std::optional<QString> failNextWrite;
    int loads = 0;
};

// Records every save; answers with `failure` when it is set, saving nothing.
class FakeSettingsStore final : public SettingsStore {
public:
    std::optional<QString> save(const AppSettings &settings) override
    {
        if (failure)
            return failure;
        saved.push_back(settings.userValues());
        return std::nullopt;
    }
    std::optional<QString> failure;
    // The user's values of each save, in order.
    QList<QList<QPair<QString, QString>>> saved;
};

class FakeUrlOpener final : public UrlOpener {
public:
    void openUrl(const QUrl &url) override { opened << url.toString(); }
    QStringList opened;
};

class FakeFileDialogs final : public FileDialogs {
public:
    std::optional<QString> saveFile(const QString &prompt, const QString &suggestedName) override
    {
        savePrompts << prompt;
        suggestedNames << suggestedName;
        whileOpen();
        return next(saveAnswers);
    }
    std::optional<QString> openFile(const QString &prompt) override
    {
        openPrompts << prompt;
        whileOpen();
        return next(openAnswers);
    }
    // What happens while a dialog is on show, before it answers: as with a
    // real dialog, the event loop may run anything meanwhile.
    std::function<void()> whileOpen = [] {};
    // Answers in order; a null text, or an empty queue, answers as a
    // cancelled dialog.
    QStringList saveAnswers;
    QStringList openAnswers;
    QStringList savePrompts, suggestedNames, openPrompts;

private:
    static std::optional<QString> next(QStringList &answers)
    {
        const QString answer = answers.isEmpty() ? QString() : answers.takeFirst();
        if (answer.isNull())
            return std::nullopt;
        return answer;
    }
};

// Records every secret copied; `current` is what the clipboard holds now.
class FakeClipboard final : public ClipboardService {
public:
    void setSecretText(const QString &text) override
    {
        texts << text;
        current = text;
        ours = true;
    }
    bool holdsSecret() const override { return ours; }
    void clear() override
    {
        current.clear();
        currentImage = QImage();
        ours = false;
    }
    QImage image() const override { return currentImage; }
    QString text() const override { return current; }
    // Another copy, by the user or another program, replaces the secret.
    void userCopies(const QString &text)
    {
        current = text;
        ours = false;
    }
    // Another program copies an image.
    void userCopiesImage(const QImage &image)
    {
        current.clear();
        currentImage = image;
        ours = false;
    }
    QStringList texts;
    QString current;
    QImage currentImage;
    bool ours = false;
};

// A QR codec without the drawing: an image "holds" the codes whose texts are
// in its "qr" text key, one per line, as encode() leaves them.
class FakeQrCodec final : public QrCodec {
public:
    QStringList decode(const QImage &image) const override
    {
        ++decodes;
        const QString codes = image.text(QStringLiteral("qr"));
        return codes.isEmpty() ? QStringList() : codes.split(QLatin1Char('\n'));
    }
    QImage encode(const QString &text) const override
    {
        QImage image(21, 21, QImage::Format_RGB32);
        image.fill(Qt::white);
        image.setText(QStringLiteral("qr"), text);
        return image;
    }
    mutable int decodes = 0;
};

// Answers the screens a test gives it; none, as on Wayland, by default.
class FakeScreenGrabber final : public ScreenGrabber {
public:
    std::vector<QImage> grabScreens() override
    {
        ++grabs;
        return screens;
    }
    std::vector<QImage> screens;
    int grabs = 0;
};

class FakeAppearance final : public AppearanceService {
public:
    bool isDarkMode() const override { return dark; }
    void setChangeListener(std::function<void()> l) override { listener = std::move(l); }
    // Sets the system's appearance and tells the listener, as the desktop does.
    void switchTo(bool toDark)
    {
        dark = toDark;
        if (listener)
            listener();
    }
    bool dark = false;
    std::function<void()> listener;
};

// The desktop's lock news on demand.
class FakeSessionEvents final : public SessionEvents {
public:
    void setLockListener(std::function<void()> l) override { listener = std::move(l); }
    // The session locks, or the machine is about to sleep.
    void lockSession()
    {
        if (listener)
            listener();
    }
    std::function<void()> listener;
};

// The wall clock and the one-shot timers in one: time moves only when the
// test says so, and due timers fire in order as it moves.
class FakeTime final : public Clock, public TimerService {
public:
    explicit FakeTime(qint64 startMillis = 1'700'000'000'000) : _nowMicros(startMillis * 1000) {}

    qint64 nowMicros() const override { return _nowMicros; }
    std::unique_ptr<TimerHandle> singleShot(int milliseconds,
                                            std::function<void()> callback) override;

    // Moves the clock forward, firing every timer that falls due on the way.
    void advance(qint64 milliseconds);
    int pendingTimers() const;

private:
    struct Timer {
        qint64 dueMicros;
        std::function<void()> callback;
    };
    class Handle;

    qint64 _nowMicros;
    quint64 _nextId = 0;
    std::map<quint64, Timer> _timers; // by creation order
};

// Lets the registry own a timer service while the test keeps the FakeTime.
class TimerForwarder final : public TimerService {
public:
    explicit TimerForwarder(std::shared_ptr<FakeTime> time) : _time(std::move(time)) {}
    std::unique_ptr<TimerHandle> singleShot(int milliseconds,
                                            std::function<void()> callback) override
    {
        return _time->singleShot(milliseconds, std::move(callback));
    }

private:
    std::shared_ptr<FakeTime> _time;
};

// Everything a widget test needs: fakes registered, time installed, and the
// process-wide state of the app reset when the case ends.
class AppTestEnvironment {
public:
    AppTestEnvironment();
    ~AppTestEnvironment();

    FakeWindow *window;
    FakePreferences *preferences;
    FakeSettingsStore *settingsStore;
    FakeUrlOpener *urls;
    FakeFileDialogs *dialogs;
    FakeClipboard *clipboard;
    FakeAppearance *appearance;
    FakeSessionEvents *sessionEvents;
    FakeQrCodec *qrCodec;
    FakeScreenGrabber *screenGrabber;
    std::shared_ptr<FakeTime> time;
};

} // namespace pendrel::test
