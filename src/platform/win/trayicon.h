// The notification-area icon: a single icon or a cycling icon list, a hint, visibility,
// a popup menu and balloon tips. It shows on the desktop's tray where there is one; its
// state is always kept in this object, which tests read (offscreen there is no tray).
#pragma once

#include "platform/win/timer.h"

#include <QIcon>
#include <QObject>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QMenu;
class QSystemTrayIcon;

namespace win {

// A list of tray pictures, named so that tests can tell which one is in use.
struct IconList {
    std::string name;
    std::vector<QIcon> icons;
};

class TrayIcon : public QObject {
    Q_OBJECT
public:
    enum class BalloonIcon { none, info, warning, error };
    struct Balloon {
        std::string title, text; // GBK
        BalloonIcon icon = BalloonIcon::none;
        int timeoutMs = 0;
    };

    // clock: where the cycling runs (null: the system clock).
    explicit TrayIcon(Clock* clock = nullptr, QObject* parent = nullptr);
    ~TrayIcon() override;

    // The picture shown when no list cycles.
    void setIcon(const QIcon& icon);
    // The list to cycle through (null for none); the picture shown becomes its first.
    void setIconList(const IconList* list);
    const IconList* iconList() const { return list_; }
    void setCycleIcons(bool on);
    bool cycleIcons() const { return cycling_; }
    void setCycleInterval(int ms);
    int cycleInterval() const { return cycleTimer_.interval(); }
    // Position in the icon list of the picture shown (0 without a list).
    int iconIndex() const { return index_; }
    QIcon currentIcon() const;

    void setHint(std::string_view gbk);
    const std::string& hint() const { return hint_; }
    void setVisible(bool on);
    bool visible() const { return visible_; }
    void setMenu(QMenu* menu);
    QMenu* menu() const { return menu_; }

    void showBalloon(std::string_view title, std::string_view text, BalloonIcon icon, int timeoutMs);
    void hideBalloon();
    bool balloonShowing() const { return balloonShowing_; }
    // Every balloon shown, oldest first.
    const std::vector<Balloon>& balloons() const { return balloons_; }

    // There is a desktop tray and the icon is placed on it.
    bool onDesktopTray() const { return tray_ != nullptr; }

    // What a click on the icon or the balloon does; tests call these to click.
    void click() { emit clicked(); }
    void clickBalloon() { emit balloonClicked(); }

signals:
    void clicked();
    void balloonClicked();

private:
    void cycle();
    void refresh();

    Timer cycleTimer_;
    Timer balloonTimer_;
    QIcon icon_;
    const IconList* list_ = nullptr;
    bool cycling_ = false;
    int index_ = 0;
    std::string hint_;
    bool visible_ = false;
    QMenu* menu_ = nullptr;
    bool balloonShowing_ = false;
    std::vector<Balloon> balloons_;
    std::unique_ptr<QSystemTrayIcon> tray_;
};

} // namespace win
