// Drives a plug-in's windows the way a person would, from a script, while the export
// runs its modal loop: fills boxes, ticks options, presses buttons, answers message
// boxes and file dialogs, and prints what the windows show.
//
// Script lines (UTF-8, '#' starts a comment):
//   wait <name>                 until a visible widget of that object name exists
//   waitenabled <name>          until it is enabled
//   waittext <name> <text>      until its text equals text (a tab widget: one of its tabs')
//   waitrows <name> <n>         until the list or table has n rows (also on a page not shown)
//   set <name> <text>           line edit or combo box text
//   check <name> 0|1            check box
//   select <name> <index>       combo box selection
//   click <name>                press a button or a clickable label
//   answer yes|no|ok|cancel     answer the next message box (its caption and text are printed)
//   choose <path>               pick a file in the next file dialog
//   dump [<name>...]            print the named widgets (all named ones when none given),
//                               a named list or table with its rows
//   grab <file.png> [<name>]    save a picture of the active window (or of the window
//                               that holds the named widget)
//   grabscreen <file.png>       save a picture of the whole screen
//   close [<name>]              close the active window (or the named one) by its close box
//   sleep <ms>
//   timeout <ms>                bound every later waiting step (15 s by default)
#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <cstdio>

class QWidget;

namespace hostsim {

class ScriptDriver : public QObject {
    Q_OBJECT
public:
    // out receives the printed lines; stepTimeoutMs bounds every waiting step.
    ScriptDriver(QStringList lines, std::FILE* out, int stepTimeoutMs = 15000);
    void start();
    // Keeps reading file once the lines run out: lines written to it later run in turn
    // (lines holds what the file held at the start).
    void follow(const QString& file);
    bool failed() const { return failed_; }
    // Every line has run (blank lines and comments left over count as run).
    bool finished() const;

private:
    void tick();
    bool step(const QString& line); // true: done, go to the next line
    QWidget* find(const QString& name) const;
    // The window that holds the named widget; without a name the active (modal) one.
    QWidget* windowOf(const QString& name) const;
    void print(const QString& s);
    void dump(const QStringList& names);
    void printRows(QWidget* w);

    QStringList lines_;
    std::FILE* out_;
    int timeoutMs_;
    int index_ = 0;
    qint64 stepStarted_ = 0;
    qint64 sleepUntil_ = 0;
    bool failed_ = false;
    QTimer timer_;
    QString followed_;
    qint64 lastRead_ = 0;
};

} // namespace hostsim
