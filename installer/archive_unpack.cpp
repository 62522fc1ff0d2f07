/*
 * Unpacks zip or tar archives, optionally gzip- or xz-compressed, through libarchive: a reader
 * parses the entries and a disk writer creates them. Each entry is first judged by refusal against
 * entryNameStaysInside and linkTargetStaysInside, then its header is written, its data copied
 * block by block and the entry finished. The first failing step stops the whole unpack with a
 * reason. InsideFolder switches the process's current folder to the target for the duration and
 * back afterwards, so relative paths elsewhere in the process resolve differently until
 * unpackArchive returns.
 */
#include "archive_unpack.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace lumbrel::installer {

namespace {

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// libarchive's safety checks judge entry names against the current folder,
// so the unpack runs inside the target folder and comes back afterwards.
class InsideFolder {
public:
    // The previous folder is held as a descriptor so fchdir can return to it. When it cannot be
    // opened, m_entered stays false and no chdir is tried.
    explicit InsideFolder(const QString& folder)
        : m_previous(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        m_entered = m_previous >= 0 && ::chdir(QFile::encodeName(folder).constData()) == 0;
    }
    ~InsideFolder()
    {
        if (m_previous >= 0) {
            // Only a successful chdir needs undoing; the descriptor is closed either way.
            if (m_entered && ::fchdir(m_previous) != 0) {
                // Nothing better to do: the process stays where it was put.
            }
            ::close(m_previous);
        }
    }
    bool entered() const { return m_entered; }

private:
    // Negative when the current folder could not be opened.
    int m_previous;
    bool m_entered = false;
};

QString text(const char* utf8) { return utf8 ? QString::fromUtf8(utf8) : QString(); }

QString entryName(archive_entry* entry)
{
    const char* utf8 = archive_entry_pathname_utf8(entry);
    // Falls back to the raw name, decoded with the local file-name encoding, when libarchive has
    // no UTF-8 form of it.
    return utf8 ? QString::fromUtf8(utf8) : QFile::decodeName(archive_entry_pathname(entry));
}

// The reason an entry is refused, or an empty text when it may be written.
QString refusal(archive_entry* entry)
{
    const QString name = entryName(entry);
    if (!entryNameStaysInside(name))
        return "refused entry outside the folder: " + name;
    // A hard link is judged by its target alone and allowed without looking at the file type it
    // reports.
    if (const char* hardlink = archive_entry_hardlink(entry)) {
        if (!entryNameStaysInside(QFile::decodeName(hardlink)))
            return "refused hard link out of the folder: " + name;
        return {};
    }
    // Only plain files, folders and symbolic links pass; devices, pipes and sockets are refused.
    switch (archive_entry_filetype(entry)) {
    case AE_IFREG:
    case AE_IFDIR:
        return {};
    case AE_IFLNK:
        if (!linkTargetStaysInside(QFile::decodeName(archive_entry_symlink(entry))))
            return "refused link out of the folder: " + name;
        return {};
    default:
        return "refused special file: " + name;
    }
}

bool copyData(archive* reader, archive* writer, QString* error)
{
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    for (;;) {
        // Here a read returning ARCHIVE_WARN counts as a failure, unlike header reading, which
        // accepts it.
        const int read = archive_read_data_block(reader, &block, &size, &offset);
        if (read == ARCHIVE_EOF)
            return true;
        if (read != ARCHIVE_OK) {
            *error = text(archive_error_string(reader));
            return false;
        }
        // Each block is written at the offset the reader gives for it.
        if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) {
            *error = text(archive_error_string(writer));
            return false;
        }
    }
}

} // namespace

bool entryNameStaysInside(const QString& name)
{
    // For example, "a/../b" splits into a, .., b and is refused, while "a//./b" splits into a, .,
    // b and passes.
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    const QStringList parts = name.split('/', Qt::SkipEmptyParts);
    return !parts.isEmpty() && !parts.contains("..");
}

bool linkTargetStaysInside(const QString& target)
{
    // With no ".." segment a relative target can only resolve at or below the link's own folder.
    return entryNameStaysInside(target);
}

bool unpackArchive(const QString& archivePath, const QString& folder, QString* error)
{
    // mkpath creates any missing parents and succeeds when the folder already exists.
    if (!QDir().mkpath(folder)) {
        *error = "cannot make " + folder;
        return false;
    }
    Reader reader(archive_read_new(), archive_read_free);
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_filter_gzip(reader.get());
    archive_read_support_filter_xz(reader.get());
    // Reads in blocks of 1 << 16 = 65536 bytes.
    if (archive_read_open_filename(reader.get(), QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK) {
        *error = "cannot read the archive: " + text(archive_error_string(reader.get()));
        return false;
    }
    Writer writer(archive_write_disk_new(), archive_write_free);
    // Modes are kept (less the umask); owners and set-id bits are not.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS
                                                     | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS | ARCHIVE_EXTRACT_TIME);

    // Entered only after the folder is made and the archive opened, so relative archivePath and
    // folder both resolve from the caller's folder. Each early return below goes back through the
    // destructor.
    InsideFolder inside(folder);
    if (!inside.entered()) {
        *error = "cannot enter " + folder;
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            break;
        // Headers read with ARCHIVE_WARN are still unpacked.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            *error = "broken archive: " + text(archive_error_string(reader.get()));
            return false;
        }
        // Checked before the header is written, so a refused entry creates nothing on disk;
        // entries written before it remain.
        if (const QString why = refusal(entry); !why.isEmpty()) {
            *error = why;
            return false;
        }
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) {
            *error = "cannot write " + entryName(entry) + ": " + text(archive_error_string(writer.get()));
            return false;
        }
        if (!copyData(reader.get(), writer.get(), error))
            return false;
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) {
            *error = "cannot finish " + entryName(entry) + ": " + text(archive_error_string(writer.get()));
            return false;
        }
    }
    // libarchive applies some settings, such as folder times, only at close, so a failure here
    // fails the unpack.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) {
        *error = text(archive_error_string(writer.get()));
        return false;
    }
    return true;
}

} // namespace lumbrel::installer
