// Lets the member choose files to open.
#ifndef LUMBREL_PLUGINS_FILE_SELECTOR_H
#define LUMBREL_PLUGINS_FILE_SELECTOR_H

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

struct FileSelectorRequest
{
    QString title;
    // In Qt's form, e.g. "Photos and videos (*.jpg *.png *.mp4)"; the first
    // one is selected. Empty: every file.
    QStringList nameFilters;
    bool multiple = false;
};

class FileSelectorInterface
{
public:
    static constexpr char pluginName[] = "file_selector";

    // paths: the local paths chosen, in the selector's order; none when the
    // member cancelled. error: why no selector could be shown, else empty.
    using Done = std::function<void(const QStringList& paths, const QString& error)>;

    virtual ~FileSelectorInterface() = default;

    // Shows the selector. done runs once, always later than this call
    // returns, on the UI thread (never when the engine shuts down first).
    // While one selector is open a second request is answered with an error.
    virtual void openFiles(const FileSelectorRequest& request, Done done) = 0;
};

#define LumbrelFileSelectorInterface_iid "org.lumbrel.FileSelectorInterface/1"
Q_DECLARE_INTERFACE(FileSelectorInterface, LumbrelFileSelectorInterface_iid)

#endif // LUMBREL_PLUGINS_FILE_SELECTOR_H
