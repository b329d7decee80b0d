/*
 * Runs one SANE device: it lists devices, opens one, applies the requested options and turns the
 * raw frame bytes into images, which leave as signals. Nothing works before start() has succeeded;
 * until then listing yields no devices and opening reports an error. A scan passes through scan(),
 * which sets the options and loops over readPage(); that starts a frame, lets readFrame() collect
 * its bytes and hands them to one of the two image builders. The status travels back up by
 * reference, and scan() decides whether it means an end, an error or a cancel. The handle is
 * shared with cancel(), so the mutex covers its changes, while an atomic flag tells the page loop
 * to end.
 */
#include "import/scanner_worker.h"

#include "foundation/log.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstring>

#include <poll.h>

namespace {

QString statusText(SANE_Status status) { return QString::fromUtf8(sane_strstatus(status)); }

// Option 0 of a SANE device holds the number of options, itself included, so the search runs from
// 1 to count - 1. `index` is written only on a match. The descriptor belongs to the backend, and
// setting one option can change the others, so callers look it up afresh instead of keeping it.
const SANE_Option_Descriptor* findOption(SANE_Handle handle, const char* name, SANE_Int* index)
{
    SANE_Int count = 0;
    if (sane_control_option(handle, 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return nullptr;
    for (SANE_Int i = 1; i < count; ++i) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, i);
        if (option && option->name && std::strcmp(option->name, name) == 0) {
            *index = i;
            return option;
        }
    }
    return nullptr;
}

// Takes null so that the result of findOption() can be passed straight in; an option that is
// absent or has no string list gives an empty list. SANE ends the list with a null pointer.
QStringList stringList(const SANE_Option_Descriptor* option)
{
    QStringList list;
    if (option && option->type == SANE_TYPE_STRING && option->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* s = option->constraint.string_list; s && *s; ++s)
            list.append(QString::fromUtf8(*s));
    return list;
}

// SANE_Fixed is a 16.16 fixed-point number. Adding 0.5 before the cut rounds a positive value to
// the nearest whole one: 299.6 becomes 300.1 and then 300.
int wordValue(const SANE_Option_Descriptor* option, SANE_Word word)
{
    return option->type == SANE_TYPE_FIXED ? int(SANE_UNFIX(word) + 0.5) : int(word);
}

QList<int> numberList(const SANE_Option_Descriptor* option)
{
    QList<int> list;
    if (!option || (option->type != SANE_TYPE_INT && option->type != SANE_TYPE_FIXED))
        return list;
    // The first word of a word list is its length, not a value: { 3, 100, 200, 300 } yields 100,
    // 200 and 300.
    if (option->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
        const SANE_Word* words = option->constraint.word_list;
        for (SANE_Word i = 1; words && i <= words[0]; ++i)
            list.append(wordValue(option, words[i]));
    } else if (option->constraint_type == SANE_CONSTRAINT_RANGE) {
        const int low = wordValue(option, option->constraint.range->min);
        const int high = wordValue(option, option->constraint.range->max);
        // The usual steps a user picks from, within the device's range.
        for (int value : { 75, 100, 150, 200, 300, 600, 1200, 2400 })
            if (value >= low && value <= high)
                list.append(value);
        // A range that holds none of the steps still offers its upper end. A bit depth range of 1
        // to 16, for instance, gives just 16, while a resolution range of 50 to 600 gives 75, 100,
        // 150, 200, 300 and 600.
        if (list.isEmpty())
            list.append(high);
    }
    return list;
}

// The buffer writes straight into `bytes`, so the result is complete once write() returns. A
// failed write gives an empty array rather than part of an image.
QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, format).write(image))
        return {};
    return bytes;
}

} // namespace

bool ScannerDevice::isCamera() const { return type.contains(QLatin1String("camera"), Qt::CaseInsensitive); }

QString ScannerDevice::title() const
{
    // Trimming covers a missing vendor or model, which would leave a space at one end. With both
    // missing, the SANE name stands alone instead of in brackets.
    const QString made = QStringList { vendor, model }.join(QLatin1Char(' ')).trimmed();
    return made.isEmpty() ? name : made + QStringLiteral(" (") + name + QLatin1Char(')');
}

void ScannerWorker::start()
{
    // A second call must not initialise SANE again, as stop() calls sane_exit() just once. After a
    // failure m_started stays false, so a later call tries again.
    if (m_started)
        return;
    SANE_Int version = 0;
    const SANE_Status status = sane_init(&version, nullptr);
    m_started = status == SANE_STATUS_GOOD;
    if (!m_started)
        log().warn(QStringLiteral("#scan SANE did not start: %1").arg(statusText(status)));
    else
        log().debug(QStringLiteral("#scan SANE %1.%2.%3")
                        .arg(SANE_VERSION_MAJOR(version))
                        .arg(SANE_VERSION_MINOR(version))
                        .arg(SANE_VERSION_BUILD(version)));
}

void ScannerWorker::listDevices()
{
    // SANE owns the returned array and may reuse it at the next listing, so the strings are
    // copied. The signal is sent after a failure too, with an empty list.
    QList<ScannerDevice> devices;
    const SANE_Device** list = nullptr;
    // Network backends included: a scanner shared on the network is offered as well.
    if (m_started && sane_get_devices(&list, SANE_FALSE) == SANE_STATUS_GOOD) {
        for (const SANE_Device** d = list; d && *d; ++d)
            devices.append({ QString::fromUtf8((*d)->name), QString::fromUtf8((*d)->vendor),
                QString::fromUtf8((*d)->model), QString::fromUtf8((*d)->type) });
    }
    Q_EMIT devicesListed(devices);
}

void ScannerWorker::open(const QString& name)
{
    // The earlier device is closed even when the new one then fails to open. An empty name ends
    // here without an `opened` signal.
    close();
    if (name.isEmpty())
        return;
    SANE_Handle handle = nullptr;
    const SANE_Status status = m_started ? sane_open(name.toUtf8().constData(), &handle) : SANE_STATUS_INVAL;
    if (status != SANE_STATUS_GOOD) {
        log().warn(QStringLiteral("Scanner error: %1 (%2)").arg(statusText(status), name));
        Q_EMIT opened(name, {}, statusText(status));
        return;
    }
    {
        // The lock covers only the assignment, not sane_open(), which can take long on a network
        // device; cancel() would otherwise block its calling thread for that time.
        std::lock_guard lock(m_handleMutex);
        m_handle = handle;
    }
    log().info(QStringLiteral("didOpenSessionWithError %1").arg(name));
    Q_EMIT opened(name, readOptions(), QString());
}

void ScannerWorker::close()
{
    // The lock is held across sane_close(), so cancel() either reaches a handle that is still open
    // or finds null; it can't pass a closed handle to SANE.
    std::lock_guard lock(m_handleMutex);
    if (!m_handle)
        return;
    sane_close(m_handle);
    m_handle = nullptr;
    log().info(QStringLiteral("didCloseSessionWithError none"));
}

void ScannerWorker::stop()
{
    // The handle must be closed before sane_exit(), which ends the use of the library. With
    // m_started cleared, a second stop() does nothing and start() can initialise SANE anew.
    close();
    if (m_started)
        sane_exit();
    m_started = false;
}

void ScannerWorker::cancel()
{
    // The flag comes first and without the lock, so that the page loop ends even if the cancel
    // falls between two pages, where SANE has nothing to interrupt. It stays set until
    // prepareScan(): a scan still waiting in the queue then ends without taking a page.
    m_cancelled = true;
    std::lock_guard lock(m_handleMutex);
    if (m_handle)
        sane_cancel(m_handle);
}

ScannerOptions ScannerWorker::readOptions()
{
    ScannerOptions options;
    // The index is needed only by setOption(); here it merely satisfies findOption(). A missing
    // option comes back as null and becomes an empty list.
    SANE_Int index = 0;
    options.sources = stringList(findOption(m_handle, SANE_NAME_SCAN_SOURCE, &index));
    options.modes = stringList(findOption(m_handle, SANE_NAME_SCAN_MODE, &index));
    options.resolutions = numberList(findOption(m_handle, SANE_NAME_SCAN_RESOLUTION, &index));
    options.depths = numberList(findOption(m_handle, SANE_NAME_BIT_DEPTH, &index));
    return options;
}

void ScannerWorker::setOption(const char* name, const QVariant& value)
{
    SANE_Int index = 0;
    const SANE_Option_Descriptor* option = findOption(m_handle, name, &index);
    // An option can exist and yet be inactive, such as a depth that doesn't apply to the chosen
    // mode. Such options are skipped without a log line.
    if (!option || !SANE_OPTION_IS_ACTIVE(option->cap) || !SANE_OPTION_IS_SETTABLE(option->cap))
        return;
    SANE_Status status = SANE_STATUS_INVAL;
    if (option->type == SANE_TYPE_STRING) {
        QByteArray text = value.toString().toUtf8();
        // The backend may read, and write back, as many bytes as the descriptor's size states, so
        // the buffer must be at least that long and end in a zero byte. "Flatbed" with an option
        // size of 32 becomes 7 characters and 25 zeros.
        text.resize(qMax<qsizetype>(text.size() + 1, option->size), '\0');
        status = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr);
    } else if (option->type == SANE_TYPE_INT || option->type == SANE_TYPE_FIXED) {
        // A fixed-point option takes the value scaled by 65536, so 300 is passed as 19660800; an
        // integer option takes 300 itself.
        SANE_Word word = option->type == SANE_TYPE_FIXED ? SANE_FIX(value.toDouble()) : SANE_Word(value.toInt());
        status = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, &word, nullptr);
    } else if (option->type == SANE_TYPE_BOOL) {
        SANE_Word word = value.toBool() ? SANE_TRUE : SANE_FALSE;
        status = sane_control_option(m_handle, index, SANE_ACTION_SET_VALUE, &word, nullptr);
    }
    if (status != SANE_STATUS_GOOD)
        log().warn(QStringLiteral("#scan Option %1 not set: %2").arg(QString::fromUtf8(name), statusText(status)));
}

QByteArray ScannerWorker::readFrame(SANE_Status& status, const SANE_Parameters& parameters)
{
    QByteArray bytes;
    // The line count is -1 when the device can't tell the height in advance; then the array simply
    // grows as data arrives.
    if (parameters.lines > 0)
        bytes.reserve(qsizetype(parameters.bytes_per_line) * parameters.lines);
    QByteArray buffer(64 * 1024, '\0');
    for (;;) {
        SANE_Int length = 0;
        // A read may return fewer bytes than asked for, so only `length` bytes are appended and
        // the loop runs until the status changes. The normal end of a frame is SANE_STATUS_EOF.
        status = sane_read(m_handle, reinterpret_cast<SANE_Byte*>(buffer.data()), SANE_Int(buffer.size()), &length);
        if (status != SANE_STATUS_GOOD)
            break;
        bytes.append(buffer.constData(), length);
    }
    // Bytes gathered before a failure are dropped. The wait belongs here because scan() calls
    // sane_cancel() soon after a failed read; after a cancel that call has already been made.
    if (status != SANE_STATUS_EOF) {
        if (status != SANE_STATUS_CANCELLED)
            awaitReader();
        return {};
    }
    // EOF is turned into GOOD so that the callers have one value to test for success.
    status = SANE_STATUS_GOOD;
    return bytes;
}

void ScannerWorker::awaitReader()
{
    // Backends that read in a thread of their own end it in sane_cancel by an asynchronous cancel:
    // caught while it still sets up its buffer, the thread deadlocks inside the C library's
    // allocator and sane_cancel never returns. A read that failed at once is therefore cancelled
    // only after the reader has passed its first write (or a second), where the backend offers a
    // descriptor to wait on.
    SANE_Int fd = -1;
    if (sane_get_select_fd(m_handle, &fd) != SANE_STATUS_GOOD || fd < 0)
        return;
    // The result of poll() isn't used: whether data came, the time ran out or the call failed, the
    // caller goes on to its cancel.
    pollfd waiting { fd, POLLIN, 0 };
    ::poll(&waiting, 1, 1000);
}

QImage ScannerWorker::readPage(SANE_Status& status, QSize& promised)
{
    // An empty feeder reports SANE_STATUS_NO_DOCS here. The parameters are read only after the
    // start, since before it SANE gives no more than an estimate.
    status = sane_start(m_handle);
    if (status != SANE_STATUS_GOOD)
        return {};
    SANE_Parameters parameters {};
    status = sane_get_parameters(m_handle, &parameters);
    if (status != SANE_STATUS_GOOD)
        return {};
    promised = QSize(parameters.pixels_per_line, qMax(0, parameters.lines));
    Q_EMIT pageStarted();
    if (parameters.format == SANE_FRAME_GRAY || parameters.format == SANE_FRAME_RGB) {
        // Gray and RGB frames hold a whole image, so one that announces further frames is refused.
        if (!parameters.last_frame) {
            status = SANE_STATUS_UNSUPPORTED;
            return {};
        }
        const QByteArray bytes = readFrame(status, parameters);
        if (status != SANE_STATUS_GOOD)
            return {};
        // The height comes from the bytes that arrived, not from the announced one, which may be
        // unknown. An incomplete last line is cut off: 1000 bytes at 300 a line make 3 lines.
        const int lines = parameters.bytes_per_line > 0 ? int(bytes.size() / parameters.bytes_per_line) : 0;
        QImage image = imageFromFrame(parameters, bytes, lines);
        if (image.isNull())
            status = SANE_STATUS_UNSUPPORTED;
        return image;
    }
    // A three-pass scanner sends red, green and blue as frames of their own, each after a start
    // of its own, in the device's order; the last one says so.
    std::array<QByteArray, 3> planes;
    const SANE_Parameters first = parameters;
    for (int frame = 0;; ++frame) {
        const int channel = parameters.format == SANE_FRAME_RED ? 0
            : parameters.format == SANE_FRAME_GREEN             ? 1
            : parameters.format == SANE_FRAME_BLUE              ? 2
                                                                : -1;
        // Each colour may come once, and the three frames must agree in width, depth and line
        // length, because they are merged using the first frame's parameters. A frame without data
        // can leave its plane null, so the frame count bounds the loop as well.
        if (channel < 0 || frame > 2 || !planes[size_t(channel)].isNull()
            || parameters.pixels_per_line != first.pixels_per_line || parameters.depth != first.depth
            || parameters.bytes_per_line != first.bytes_per_line) {
            status = SANE_STATUS_UNSUPPORTED;
            return {};
        }
        planes[size_t(channel)] = readFrame(status, parameters);
        if (status != SANE_STATUS_GOOD)
            return {};
        // Should the last frame come before all three colours have arrived, the missing plane is
        // empty, the merge finds no full line, and the page ends as unsupported.
        if (parameters.last_frame)
            break;
        if ((status = sane_start(m_handle)) != SANE_STATUS_GOOD
            || (status = sane_get_parameters(m_handle, &parameters)) != SANE_STATUS_GOOD)
            return {};
    }
    QImage image = imageFromColourFrames(first, planes);
    if (image.isNull())
        status = SANE_STATUS_UNSUPPORTED;
    return image;
}

QImage ScannerWorker::imageFromColourFrames(const SANE_Parameters& plane, const std::array<QByteArray, 3>& planes)
{
    const int width = plane.pixels_per_line;
    // A line must hold its pixels before they are read by index: 10 pixels of 1 bit need 2 bytes.
    // Padding beyond that is allowed and skipped, as rows are stepped by the full line length.
    const int perLine = plane.bytes_per_line;
    if (width <= 0 || perLine <= 0 || (plane.depth != 1 && plane.depth != 8 && plane.depth != 16)
        || qint64(perLine) * 8 < qint64(width) * plane.depth)
        return {};
    // The shortest plane sets the height, so no row is read past a plane's end: planes of 900, 900
    // and 600 bytes at 300 a line give 2 lines.
    qsizetype shortest = planes[0].size();
    for (const QByteArray& bytes : planes)
        shortest = std::min(shortest, bytes.size());
    const int lines = int(shortest / perLine);
    // Interleaved into one RGB frame, sample by sample.
    SANE_Parameters rgb = plane;
    rgb.format = SANE_FRAME_RGB;
    // At 1 bit, the three samples of a pixel are packed without gaps: 10 pixels are 30 bits,
    // rounded up to 4 bytes. At 16 bits the same row takes 60 bytes.
    rgb.bytes_per_line = plane.depth == 1 ? (width * 3 + 7) / 8 : width * 3 * (plane.depth / 8);
    QByteArray bytes(qsizetype(rgb.bytes_per_line) * lines, '\0');
    for (int y = 0; y < lines; ++y) {
        auto* out = reinterpret_cast<uchar*>(bytes.data() + qsizetype(y) * rgb.bytes_per_line);
        for (int c = 0; c < 3; ++c) {
            const auto* in = reinterpret_cast<const uchar*>(planes[size_t(c)].constData() + qsizetype(y) * perLine);
            for (int x = 0; x < width; ++x) {
                if (plane.depth == 1) {
                    // The most significant bit is the leftmost pixel. For x = 9 and blue, bit 6 of
                    // in[1] goes to sample 29, which is mask 0x04 in out[3]. Only set bits are
                    // written, which relies on the buffer being filled with zeros.
                    const int to = x * 3 + c;
                    if ((in[x / 8] >> (7 - x % 8)) & 1)
                        out[to / 8] |= uchar(0x80 >> (to % 8));
                } else {
                    const int size = plane.depth / 8;
                    std::memcpy(out + (x * 3 + c) * size, in + x * size, size_t(size));
                }
            }
        }
    }
    return imageFromFrame(rgb, bytes, lines);
}

void ScannerWorker::scan(const ScanRequest& request, bool overview)
{
    if (!m_handle) {
        Q_EMIT finished(QStringLiteral("No scanner is open."));
        return;
    }
    // Source and mode go first because backends may switch other options on or off, or change
    // their limits, according to them. setOption() looks each descriptor up at its turn and so
    // sees that new state.
    if (!request.source.isEmpty())
        setOption(SANE_NAME_SCAN_SOURCE, request.source);
    if (!request.mode.isEmpty())
        setOption(SANE_NAME_SCAN_MODE, request.mode);
    setOption(SANE_NAME_BIT_DEPTH, overview ? 8 : request.depth);
    setOption(SANE_NAME_SCAN_RESOLUTION, overview ? 75 : request.resolution);
    setOption(SANE_NAME_PREVIEW, overview);

    QString error;
    int pages = 0;
    // A feeder gives one page per start until it reports that it holds no more.
    while (!m_cancelled) {
        SANE_Status status = SANE_STATUS_GOOD;
        QSize promised;
        const QImage image = readPage(status, promised);
        // Running out of sheets after at least one page is the normal end of a feeder scan; on the
        // first page it is reported as an error.
        if (status == SANE_STATUS_NO_DOCS && pages > 0)
            break;
        // The flag is tested after the page too, so an image completed just as the cancel came in
        // isn't delivered.
        if (status == SANE_STATUS_CANCELLED || m_cancelled)
            break;
        ++pages;
        if (status != SANE_STATUS_GOOD) {
            error = statusText(status);
            // A failed page is announced as a page with its error, and the same text goes out with
            // `finished`; an overview has only the latter.
            if (!overview)
                Q_EMIT page({ {}, {}, error, promised });
            break;
        }
        if (overview) {
            // The parameter `overview` hides the signal of the same name, hence `this->`.
            Q_EMIT this->overview(image);
            break;
        }
        ScanPage scanned;
        scanned.promisedSize = promised;
        if (request.toFile) {
            // TIFF needs Qt's image-format plug-ins; without them the file is a PNG.
            static const QByteArray format
                = QImageWriter::supportedImageFormats().contains("tiff") ? QByteArray("tiff") : QByteArray("png");
            QTemporaryFile file(
                QDir(request.fileFolder).filePath(QStringLiteral("scan-XXXXXX.") + QString::fromLatin1(format)));
            // The temporary file serves to get a unique name; without this call it would be
            // deleted at the end of the block, before the receiver could read it.
            file.setAutoRemove(false);
            if (!file.open() || !QImageWriter(&file, format).write(image)) {
                // What was partly written is removed. The page is still delivered, with its error,
                // and a feeder goes on to the next sheet.
                file.remove();
                scanned.error = QStringLiteral("The scan could not be written to %1.").arg(request.fileFolder);
            } else {
                scanned.filePath = file.fileName();
            }
        } else {
            scanned.data = encoded(image, "png");
        }
        Q_EMIT page(scanned);
        // Only a feeder has a further page; a flatbed's second start scans the same page again.
        if (!request.source.contains(QLatin1String("feeder"), Qt::CaseInsensitive)
            && !request.source.contains(QLatin1String("ADF"), Qt::CaseInsensitive))
            break;
    }
    sane_cancel(m_handle); // ends the scan on the device (SANE asks for it after the last frame)
    Q_EMIT finished(error);
}

QImage ScannerWorker::imageFromFrame(const SANE_Parameters& p, const QByteArray& bytes, int lines)
{
    const int width = p.pixels_per_line;
    const int perLine = p.bytes_per_line;
    const int channels = p.format == SANE_FRAME_RGB ? 3 : 1;
    // These checks come before any copying: together they ensure that each row lies within `bytes`
    // and is long enough for its pixels.
    if (width <= 0 || lines <= 0 || perLine <= 0 || bytes.size() < qsizetype(perLine) * lines)
        return {};
    if ((p.format != SANE_FRAME_GRAY && p.format != SANE_FRAME_RGB) || (p.depth != 1 && p.depth != 8 && p.depth != 16))
        return {};
    if (qint64(perLine) * 8 < qint64(width) * channels * p.depth)
        return {};
    QImage image;
    if (p.depth == 1 && channels == 1) {
        // SANE's line art: a set bit is black.
        image = QImage(width, lines, QImage::Format_Mono);
        image.setColorTable({ qRgb(255, 255, 255), qRgb(0, 0, 0) });
        // Rows are copied one at a time because the two sides pad differently: QImage aligns its
        // lines to 4 bytes, while SANE uses its own line length. 10 pixels take 2 bytes of each.
        const int rowBytes = (width + 7) / 8;
        for (int y = 0; y < lines; ++y)
            std::memcpy(image.scanLine(y), bytes.constData() + qsizetype(y) * perLine, size_t(rowBytes));
    } else if (p.depth == 1) {
        image = QImage(width, lines, QImage::Format_RGB32);
        for (int y = 0; y < lines; ++y) {
            const auto* row = reinterpret_cast<const uchar*>(bytes.constData() + qsizetype(y) * perLine);
            auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < width; ++x) {
                auto bit = [&](int c) {
                    // In colour a set bit means full intensity, unlike in line art. Pixel 2 uses
                    // bits 6, 7 and 8, so it runs from the first byte into the second.
                    const int i = x * 3 + c;
                    return (row[i / 8] >> (7 - i % 8)) & 1 ? 255 : 0;
                };
                out[x] = qRgb(bit(0), bit(1), bit(2));
            }
        }
    } else if (p.depth == 8) {
        image = QImage(width, lines, channels == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
        for (int y = 0; y < lines; ++y)
            std::memcpy(
                image.scanLine(y), bytes.constData() + qsizetype(y) * perLine, size_t(width) * size_t(channels));
    } else {
        // 16 bits per sample, in the machine's byte order.
        image = QImage(width, lines, channels == 3 ? QImage::Format_RGBX64 : QImage::Format_Grayscale16);
        for (int y = 0; y < lines; ++y) {
            const auto* row = reinterpret_cast<const quint16*>(bytes.constData() + qsizetype(y) * perLine);
            auto* out = reinterpret_cast<quint16*>(image.scanLine(y));
            if (channels == 1) {
                std::memcpy(out, row, size_t(width) * 2);
            } else {
                for (int x = 0; x < width; ++x) {
                    // QImage has no format of three 16-bit samples, so each pixel widens from
                    // three to four, the fourth being opaque alpha.
                    out[x * 4] = row[x * 3];
                    out[x * 4 + 1] = row[x * 3 + 1];
                    out[x * 4 + 2] = row[x * 3 + 2];
                    out[x * 4 + 3] = 0xffff;
                }
            }
        }
    }
    return image;
}
