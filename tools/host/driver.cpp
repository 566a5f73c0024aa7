/*
 * Plays a script against the application's live widgets, at most one line per timer tick, so that
 * the event loop, a modal one included, runs between lines. tick() passes the current line to
 * step(), which returns false to be tried again at the next tick and true to move on. Clicks,
 * closes and dialog answers are posted to the event loop rather than called, because they can open
 * a modal window that only a later line will answer. A line that waits beyond the step timeout
 * ends the process with code 3.
 */
#include "driver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include <unistd.h>

namespace hostsim {

ScriptDriver::ScriptDriver(QStringList lines, std::FILE* out, int stepTimeoutMs)
    : lines_(std::move(lines)), out_(out), timeoutMs_(stepTimeoutMs) {
    // The interval is also how often a waiting line is tried again.
    timer_.setInterval(10);
    connect(&timer_, &QTimer::timeout, this, &ScriptDriver::tick);
}

// Looks past the current line, so blank lines and comments at the end do not keep the script
// unfinished.
bool ScriptDriver::finished() const {
    for (int i = index_; i < lines_.size(); ++i) {
        QString l = lines_[i].trimmed();
        if (!l.isEmpty() && !l.startsWith(QLatin1Char('#'))) return false;
    }
    return true;
}

void ScriptDriver::start() {
    // The first line's timeout is measured from here; left at 0 it would be overdue at its first
    // wait.
    stepStarted_ = QDateTime::currentMSecsSinceEpoch();
    timer_.start();
}

void ScriptDriver::print(const QString& s) {
    std::fputs(s.toUtf8().constData(), out_);
    std::fputc('\n', out_);
    // Flushed line by line, so a reader at the other end of a pipe sees each one at once.
    std::fflush(out_);
}

// Object names can repeat across windows. A visible match in the active modal window wins, since
// that is the one a person could use; otherwise the first visible match found is taken.
QWidget* ScriptDriver::find(const QString& name) const {
    QWidget* modal = QApplication::activeModalWidget();
    QWidget* any = nullptr;
    for (QWidget* w : QApplication::allWidgets()) {
        if (w->objectName() != name || !w->isVisible()) continue;
        if (modal && w->window() == modal) return w;
        if (!any) any = w;
    }
    return any;
}

// Null means that the window is not there yet, and the calling step tries again.
QWidget* ScriptDriver::windowOf(const QString& name) const {
    // A window by a widget's name: on a desktop without a window manager none is active.
    if (!name.isEmpty()) {
        QWidget* w = find(name);
        return w ? w->window() : nullptr;
    }
    QWidget* top = QApplication::activeModalWidget();
    return top ? top : QApplication::activeWindow();
}

static QString quoted(const QString& s) {
    QString t = s;
    // Backslashes go first; done later, the ones added before quotes would be doubled. The text
    // a"b comes out as "a\"b", and line breaks are escaped so that each record stays on one line.
    t.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("\""), QLatin1String("\\\""));
    t.replace(QLatin1String("\r"), QLatin1String("\\r")).replace(QLatin1String("\n"), QLatin1String("\\n"));
    return QLatin1Char('"') + t + QLatin1Char('"');
}

// shown reports the widget's own hidden flag, not whether it can be seen: a child of a hidden page
// still prints shown=1, although find() passes over it.
static QString describe(QWidget* w) {
    QString s = w->objectName() + QLatin1Char(' ') + QString::fromLatin1(w->metaObject()->className()) +
                QStringLiteral(" shown=%1 enabled=%2").arg(w->isHidden() ? 0 : 1).arg(w->isEnabled() ? 1 : 0);
    if (auto* e = qobject_cast<QLineEdit*>(w)) s += QStringLiteral(" text=") + quoted(e->text());
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        QStringList items;
        for (int i = 0; i < c->count(); ++i) items << c->itemText(i);
        s += QStringLiteral(" index=%1 text=").arg(c->currentIndex()) + quoted(c->currentText()) +
             QStringLiteral(" items=") + quoted(items.join(QLatin1Char('|')));
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        s += QStringLiteral(" text=") + quoted(b->text());
        if (b->isCheckable()) s += QStringLiteral(" checked=%1").arg(b->isChecked() ? 1 : 0);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        s += QStringLiteral(" text=") + quoted(l->text());
        s += QStringLiteral(" color=") + l->palette().color(QPalette::WindowText).name();
    } else if (auto* p = qobject_cast<QProgressBar*>(w)) {
        s += QStringLiteral(" value=%1 max=%2").arg(p->value()).arg(p->maximum());
    } else if (auto* k = qobject_cast<QStackedWidget*>(w)) {
        s += QStringLiteral(" page=") + (k->currentWidget() ? k->currentWidget()->objectName() : QString());
    } else if (auto* m = qobject_cast<QMessageBox*>(w)) {
        s += QStringLiteral(" text=") + quoted(m->text());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        s += QStringLiteral(" title=") + quoted(g->title());
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
        QStringList tabs;
        for (int i = 0; i < t->count(); ++i) tabs << t->tabText(i);
        s += QStringLiteral(" index=%1 tabs=").arg(t->currentIndex()) + quoted(tabs.join(QLatin1Char('|')));
    } else if (auto* v = qobject_cast<QTreeWidget*>(w)) {
        s += QStringLiteral(" rows=%1").arg(v->topLevelItemCount());
    } else if (auto* v = qobject_cast<QTableWidget*>(w)) {
        s += QStringLiteral(" rows=%1").arg(v->rowCount());
    }
    if (w->isWindow()) s += QStringLiteral(" caption=") + quoted(w->windowTitle());
    return s;
}

// The rows of a list or a table, one line each: "row NAME INDEX cell|cell|...".
void ScriptDriver::printRows(QWidget* w) {
    // Only top-level items are rows; children of a tree item are not printed.
    if (auto* v = qobject_cast<QTreeWidget*>(w)) {
        for (int i = 0; i < v->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < v->columnCount(); ++c) cells << v->topLevelItem(i)->text(c);
            print(QStringLiteral("row %1 %2 ").arg(w->objectName()).arg(i) + cells.join(QLatin1Char('|')));
        }
    } else if (auto* t = qobject_cast<QTableWidget*>(w)) {
        for (int i = 0; i < t->rowCount(); ++i) {
            QStringList cells;
            // A table cell that was never filled has no item and prints as empty.
            for (int c = 0; c < t->columnCount(); ++c) cells << (t->item(i, c) ? t->item(i, c)->text() : QString());
            print(QStringLiteral("row %1 %2 ").arg(w->objectName()).arg(i) + cells.join(QLatin1Char('|')));
        }
    }
}

// Unlike find(), this takes hidden widgets too, so a script can check that something is not shown.
// A named widget is looked for in the active window first and then in every window; without names
// the active window and its named children are listed.
void ScriptDriver::dump(const QStringList& names) {
    QWidget* top = QApplication::activeModalWidget();
    if (!top) top = QApplication::activeWindow();
    if (!names.isEmpty()) {
        for (const QString& n : names) {
            QWidget* w = nullptr;
            for (QWidget* c : QApplication::allWidgets())
                if (c->objectName() == n && (!top || c->window() == top || c == top)) w = c;
            if (!w)
                for (QWidget* c : QApplication::allWidgets())
                    if (c->objectName() == n) w = c;
            print(w ? QStringLiteral("widget ") + describe(w) : QStringLiteral("widget ") + n + QStringLiteral(" missing"));
            if (w) printRows(w);
        }
        return;
    }
    if (!top) return;
    print(QStringLiteral("widget ") + describe(top));
    // Unnamed widgets and Qt's own internal ones, whose names begin with "qt_", are left out.
    for (QWidget* c : top->findChildren<QWidget*>())
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("qt_")))
            print(QStringLiteral("widget ") + describe(c));
}

bool ScriptDriver::step(const QString& raw) {
    QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) return true;
    QString cmd = line.section(QLatin1Char(' '), 0, 0);
    // Words are parted by exactly one blank, and the last argument keeps its inner blanks: "set
    // box a b" gives the name "box" and the text "a b".
    QString rest = line.section(QLatin1Char(' '), 1);
    QString name = rest.section(QLatin1Char(' '), 0, 0);
    QString arg = rest.section(QLatin1Char(' '), 1);
    qint64 now = QDateTime::currentMSecsSinceEpoch();

    if (cmd == QLatin1String("timeout")) {
        timeoutMs_ = rest.toInt();
        return true;
    }
    if (cmd == QLatin1String("sleep")) {
        // The end time is fixed on the first try and compared on later ones; 0 means that no sleep
        // is running. A sleep counts as a waiting step, so one longer than the step timeout needs
        // a timeout line before it.
        if (sleepUntil_ == 0) sleepUntil_ = now + rest.toInt();
        if (now < sleepUntil_) return false;
        sleepUntil_ = 0;
        return true;
    }
    if (cmd == QLatin1String("dump")) {
        dump(rest.isEmpty() ? QStringList() : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        return true;
    }
    if (cmd == QLatin1String("answer")) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) return false;
        print(QStringLiteral("message caption=") + quoted(box->windowTitle()) + QStringLiteral(" text=") + quoted(box->text()));
        for (QAbstractButton* b : box->buttons())
            if (b->objectName() == rest) {
                // Runs once step() has returned. With the button as context, the click is dropped
                // if the button is destroyed first.
                QTimer::singleShot(0, b, [b] { b->click(); });
                return true;
            }
        print(QStringLiteral("error: the message box has no button ") + rest);
        failed_ = true;
        return true;
    }
    if (cmd == QLatin1String("choose")) {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible()) return false;
        QTimer::singleShot(0, dlg, [dlg, rest] {
            // As a person would: the name typed into the dialog, then its Open button.
            if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(rest);
            else dlg->selectFile(rest);
            // Called by name because accept() is protected in QFileDialog.
            QMetaObject::invokeMethod(dlg, "accept", Qt::DirectConnection);
        });
        return true;
    }
    if (cmd == QLatin1String("grab")) {
        // Here the first word is the picture file and the second, if given, a widget in the wanted
        // window.
        QWidget* top = windowOf(arg);
        if (!top) return false;
        if (!top->grab().save(name)) print(QStringLiteral("error: cannot save ") + name);
        return true;
    }
    if (cmd == QLatin1String("grabscreen")) {
        QScreen* screen = QGuiApplication::primaryScreen();
        if (!screen || !screen->grabWindow(0).save(rest)) print(QStringLiteral("error: cannot save ") + rest);
        return true;
    }
    if (cmd == QLatin1String("close")) {
        QWidget* top = windowOf(rest);
        if (!top) return false;
        // A close handler may ask a question in a message box. Called directly, close() would not
        // return until that box was answered, and the line that answers it comes later.
        QTimer::singleShot(0, top, [top] { top->close(); });
        return true;
    }

    // Handled before find(), which would reject a list on a hidden page; only the window itself
    // has to be visible.
    if (cmd == QLatin1String("waitrows")) {
        // A list on a page not shown counts too.
        for (QWidget* c : QApplication::allWidgets()) {
            if (c->objectName() != name || !c->window()->isVisible()) continue;
            if (auto* v = qobject_cast<QTreeWidget*>(c)) return v->topLevelItemCount() == arg.toInt();
            if (auto* t = qobject_cast<QTableWidget*>(c)) return t->rowCount() == arg.toInt();
        }
        return false;
    }

    // Every command below needs a visible widget, so each of them waits until one appears.
    QWidget* w = find(name);
    if (!w) return false;
    if (cmd == QLatin1String("wait")) return true;
    if (cmd == QLatin1String("waitenabled")) return w->isEnabled();
    if (cmd == QLatin1String("waittext")) {
        // Blanks around a caption are not kept by the script line.
        const QString want = arg.trimmed();
        if (auto* l = qobject_cast<QLabel*>(w)) return l->text().trimmed() == want;
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text().trimmed() == want;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text().trimmed() == want;
        if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                if (t->tabText(i).trimmed() == want) return true;
        }
        // Other kinds of widget have no text to compare here, so the line waits until it times
        // out.
        return false;
    }

    if (cmd == QLatin1String("set")) {
        // On a combo box that cannot be edited, setCurrentText() selects the item with that text
        // and changes nothing if there is none.
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(arg);
        else if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentText(arg);
        return true;
    }
    if (cmd == QLatin1String("check")) {
        // setChecked() emits toggled() but not clicked(); code connected to clicked() needs a
        // click line.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setChecked(arg.toInt() != 0);
        return true;
    }
    if (cmd == QLatin1String("select")) {
        if (auto* c = qobject_cast<QComboBox*>(w)) c->setCurrentIndex(arg.toInt());
        return true;
    }
    if (cmd == QLatin1String("click")) {
        // A disabled button is waited for, as a click on it would do nothing.
        if (!w->isEnabled()) return false;
        // Invoked by name, so that a label with a click slot can be pressed as well as a real
        // button.
        QTimer::singleShot(0, w, [w] { QMetaObject::invokeMethod(w, "click"); });
        return true;
    }
    print(QStringLiteral("error: unknown script command ") + cmd);
    failed_ = true;
    return true;
}

void ScriptDriver::follow(const QString& file) { followed_ = file; }

void ScriptDriver::tick() {
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The followed file is read only when no line is left to run, and at most every 100 ms.
    if (index_ >= lines_.size() && !followed_.isEmpty() && now - lastRead_ >= 100) {
        // Lines written to the file since: the complete ones run in turn.
        lastRead_ = now;
        QFile f(followed_);
        if (f.open(QIODevice::ReadOnly)) {
            QStringList all = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
            all.removeLast(); // after the last line break: nothing, or a line still being written
            // Lines are matched by count alone, so the file may only grow. With 3 lines held and 5
            // complete ones in the file, the last two are added.
            if (all.size() > lines_.size()) {
                lines_ += all.mid(lines_.size());
                // The idle time before these lines arrived must not count against the first of
                // them.
                stepStarted_ = now;
            }
        }
    }
    if (index_ >= lines_.size()) {
        // A followed script keeps ticking, since more lines may come.
        if (followed_.isEmpty()) timer_.stop();
        return;
    }
    // At most one line per tick, which lets an action posted by this line run before the next is
    // tried.
    if (step(lines_[index_])) {
        ++index_;
        stepStarted_ = now;
        return;
    }
    // The modal loop may have no other way to end, so the process exits at once, after showing
    // what the active window holds.
    if (now - stepStarted_ > timeoutMs_) {
        print(QStringLiteral("error: timed out at script line %1: ").arg(index_ + 1) + lines_[index_]);
        dump({});
        // _exit() does not flush stdio buffers, so this has to come first.
        std::fflush(out_);
        ::_exit(3);
    }
}

} // namespace hostsim
