/*
 * Holds the state of a tray icon and mirrors it to a Qt tray icon where the desktop has one. The
 * setters for icon, list, hint and visibility store their value and call refresh, which pushes all
 * of it at once; without a tray the state is still kept. Two timers on the given clock step
 * through the icon list and end the balloon's showing state.
 */
#include "trayicon.h"

#include "platform/win/qtext.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace win {

TrayIcon::TrayIcon(Clock* clock, QObject* parent) : QObject(parent), cycleTimer_(clock), balloonTimer_(clock) {
    // Switched off before the handler is set: a Timer starts enabled and would begin counting as
    // soon as it had one.
    cycleTimer_.setEnabled(false);
    cycleTimer_.setOnTimer([this] { cycle(); });
    balloonTimer_.setEnabled(false);
    balloonTimer_.setOnTimer([this] { hideBalloon(); });
    if (QGuiApplication::platformName() != QLatin1String("offscreen") && QSystemTrayIcon::isSystemTrayAvailable()) {
        tray_ = std::make_unique<QSystemTrayIcon>();
        connect(tray_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
            if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) emit clicked();
        });
        connect(tray_.get(), &QSystemTrayIcon::messageClicked, this, [this] { emit balloonClicked(); });
    }
}

TrayIcon::~TrayIcon() = default;

QIcon TrayIcon::currentIcon() const {
    // The remainder keeps the index valid if the list has shrunk since the last step: index 5 with
    // 4 icons gives icon 1.
    if (list_ && !list_->icons.empty()) return list_->icons[std::size_t(index_) % list_->icons.size()];
    return icon_;
}

void TrayIcon::refresh() {
    if (!tray_) return;
    tray_->setIcon(currentIcon());
    tray_->setToolTip(toQt(hint_));
    tray_->setVisible(visible_);
}

void TrayIcon::setIcon(const QIcon& icon) {
    icon_ = icon;
    refresh();
}

void TrayIcon::setIconList(const IconList* list) {
    // Only the pointer is kept, so the list must stay alive until another one or null is set.
    list_ = list;
    index_ = 0;
    refresh();
}

// Switching off leaves index_ alone, so the icon reached last stays on display.
void TrayIcon::setCycleIcons(bool on) {
    cycling_ = on;
    cycleTimer_.setEnabled(on);
}

void TrayIcon::setCycleInterval(int ms) { cycleTimer_.setInterval(ms); }

void TrayIcon::cycle() {
    if (!list_ || list_->icons.empty()) return;
    // Wraps at the end: three icons run 0, 1, 2, 0.
    index_ = int((std::size_t(index_) + 1) % list_->icons.size());
    refresh();
}

void TrayIcon::setHint(std::string_view gbk) {
    hint_.assign(gbk);
    refresh();
}

void TrayIcon::setVisible(bool on) {
    visible_ = on;
    refresh();
}

void TrayIcon::setMenu(QMenu* menu) {
    menu_ = menu;
    if (tray_) tray_->setContextMenu(menu);
}

void TrayIcon::showBalloon(std::string_view title, std::string_view text, BalloonIcon icon, int timeoutMs) {
    // Balloons are added to a history; hiding one does not remove it.
    balloons_.push_back({std::string(title), std::string(text), icon, timeoutMs});
    balloonShowing_ = true;
    // Off, then on, gives a new balloon its full time even when the previous one used the same
    // interval. A time-out of 0 or less becomes 10000 ms, since a timer with interval 0 would not
    // run and the balloon would count as showing for good.
    balloonTimer_.setEnabled(false);
    balloonTimer_.setInterval(timeoutMs > 0 ? timeoutMs : 10000);
    balloonTimer_.setEnabled(true);
    if (tray_) {
        QSystemTrayIcon::MessageIcon qi = QSystemTrayIcon::NoIcon;
        if (icon == BalloonIcon::info) qi = QSystemTrayIcon::Information;
        else if (icon == BalloonIcon::warning) qi = QSystemTrayIcon::Warning;
        else if (icon == BalloonIcon::error) qi = QSystemTrayIcon::Critical;
        tray_->showMessage(toQt(title), toQt(text), qi, timeoutMs);
    }
}

void TrayIcon::hideBalloon() {
    balloonShowing_ = false;
    // The timer repeats, so it has to be stopped after its one tick.
    balloonTimer_.setEnabled(false);
    // The desktop's own balloon cannot be withdrawn through Qt; it ends at its time-out.
}

} // namespace win
