/*
 * Wraps an SQLite handle so the store can bind, step and read typed values, and teaches SQLite the
 * text, flag and decimal operations that in-memory predicates use. Opening a connection registers
 * those functions before any store SQL runs. Preparing a statement hands out a handle owned by the
 * connection's cache, and the statement object only resets it when done, so it must not outlive
 * the connection. Failures are copied into a StoreError straight from the handle. The two
 * transaction guards build on this: one must be committed explicitly or it rolls back, the other
 * groups reads and ends by itself.
 */
#include "store/sqlite_connection.h"

#include "foundation/decimal.h"
#include "store/flag_index.h"
#include "store/predicate.h"
#include "store/store_value.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <iterator>
#include <optional>
#include <string_view>
#include <unistd.h>

// The header's result codes are checked here, where sqlite3.h is visible. The last line checks
// that an extended code reduces to its family: SQLITE_CONSTRAINT_UNIQUE is 2067, or 19 + 8 * 256,
// and its low byte 19 is SQLITE_CONSTRAINT.
static_assert(sqliteresult::Constraint == SQLITE_CONSTRAINT);
static_assert(sqliteresult::Done == SQLITE_DONE);
static_assert(sqliteresult::primary(SQLITE_CONSTRAINT_UNIQUE) == SQLITE_CONSTRAINT);

QString StoreError::description() const
{
    QString out = QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain).arg(code).arg(message);
    return out;
}

namespace {

// The text must be fetched before its byte count, because fetching it may convert the value and
// change its length. Callers rule out NULL first.
QString textArg(sqlite3_value* v)
{
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return QString::fromUtf8(p, sqlite3_value_bytes(v));
}

// qv_strop(operator, options, left, right): the text comparisons of predicates, computed by the
// same code as the in-memory evaluation so both give the same rows. NULL on either side → 0.
void sqlStringOperation(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[2]) == SQLITE_NULL || sqlite3_value_type(argv[3]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    const int op = sqlite3_value_int(argv[0]);
    const int options = sqlite3_value_int(argv[1]);
    // The views point into memory SQLite owns and are good only during this call; nothing is
    // copied per row. As in textArg, text comes before size.
    const auto utf8 = [](sqlite3_value* v) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        return QByteArrayView(p, sqlite3_value_bytes(v));
    };
    sqlite3_result_int(ctx, Predicate::matchTextUtf8(op, options, utf8(argv[2]), utf8(argv[3])) ? 1 : 0);
}

// qv_fold(options, text): the text folded as a predicate with these options folds it, for the
// indexes on folded titles and the predicates that use them. NULL → NULL.
void sqlFold(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The options are the first SQL argument and the text the second. SQLITE_TRANSIENT makes
    // SQLite copy the result, since the byte array dies on return.
    const QByteArray folded = storevalue::fold(textArg(argv[1]), sqlite3_value_int(argv[0])).toUtf8();
    sqlite3_result_text64(ctx, folded.constData(), sqlite3_uint64(folded.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// qv_flagcount(map, names): the number of true members of a flag map (only those among the
// names, a JSON array text, unless it is NULL), computed by the same code as the in-memory
// evaluation. NULL map → 0. The names are read once per statement run.
void sqlFlagCount(sqlite3_context* ctx, int, sqlite3_value** argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // This call counts with its own set, not with the copy given to SQLite, because
    // sqlite3_set_auxdata may discard that copy at once.
    QSet<QString> parsedHere;
    const QSet<QString>* among = nullptr;
    if (sqlite3_value_type(argv[1]) != SQLITE_NULL) {
        among = static_cast<const QSet<QString>*>(sqlite3_get_auxdata(ctx, 1));
        if (!among) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
            parsedHere = Predicate::flagNamesFromText(QByteArrayView(text, sqlite3_value_bytes(argv[1])));
            among = &parsedHere;
            // SQLite owns the heap copy and frees it through the deleter. It is kept between rows
            // only when the names argument is constant in the statement; otherwise each row parses
            // the names again.
            sqlite3_set_auxdata(
                ctx, 1, new QSet<QString>(parsedHere), [](void* p) { delete static_cast<QSet<QString>*>(p); });
        }
    }
    const auto* map = static_cast<const char*>(sqlite3_value_blob(argv[0]));
    sqlite3_result_int(ctx, Predicate::countTrueFlags(QByteArrayView(map, sqlite3_value_bytes(argv[0])), among));
}

// Compares two decimals in the canonical plain form the store writes ("-12.5", "100", "0.25"):
// sign, then the length of the integer part, then the digits. Answers false for any other form.
bool compareCanonicalDecimals(std::string_view a, std::string_view b, int& result)
{
    auto plain = [](std::string_view t) {
        if (t.empty())
            return false;
        size_t i = t[0] == '-' ? 1 : 0;
        // Rejects "-" and "007" but lets "0" and "0.25" through. Leading zeros would break the
        // comparison by length below.
        if (i == t.size() || (t[i] == '0' && i + 1 < t.size() && t[i + 1] != '.'))
            return false; // no digits, or leading zeros: not the canonical form
        for (; i < t.size(); ++i)
            if (!((t[i] >= '0' && t[i] <= '9') || t[i] == '.'))
                return false;
        return true;
    };
    if (!plain(a) || !plain(b))
        return false;
    const bool na = a[0] == '-', nb = b[0] == '-';
    if (na != nb) {
        result = na ? -1 : 1;
        return true;
    }
    if (na) {
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    // Without a point, find gives npos and the minimum turns it into the whole length, so "100"
    // has an integer part of 3 digits.
    const size_t ia = std::min(a.find('.'), a.size()), ib = std::min(b.find('.'), b.size());
    int magnitude = 0;
    if (ia != ib)
        magnitude = ia < ib ? -1 : 1;
    else if (const int c = a.compare(b); c != 0)
        magnitude = c < 0 ? -1 : 1;
    result = na ? -magnitude : magnitude;
    return true;
}

// Sorts by numeric value where plain text order would put "100" before "99". The quick comparison
// works on SQLite's bytes without building strings; text it declines goes to the store's general
// decimal comparison. The lengths are needed because the inputs need not end in a zero byte.
int decimalCollation(void*, int n1, const void* s1, int n2, const void* s2)
{
    int result = 0;
    if (compareCanonicalDecimals(std::string_view(static_cast<const char*>(s1), size_t(n1)),
            std::string_view(static_cast<const char*>(s2), size_t(n2)), result))
        return result;
    return storevalue::compareDecimalText(
        QString::fromUtf8(static_cast<const char*>(s1), n1), QString::fromUtf8(static_cast<const char*>(s2), n2));
}

// Plain decimal text of at most 18 digits ("-12.50", "100", ".5"), as Decimal::fromString reads
// it; none for any other text (a sign other than "-", an exponent, more digits, no digit).
std::optional<Decimal> plainDecimal(const char* p, int size)
{
    int i = 0;
    const bool negative = size > 0 && p[0] == '-';
    if (negative)
        ++i;
    quint64 mantissa = 0;
    int digits = 0;
    int fraction = -1; // digits after the point, once it is met
    for (; i < size; ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9') {
            // Leading and trailing zeros count too. Eighteen digits stay below 10^18, so the
            // mantissa cannot overflow 64 bits.
            if (++digits > 18)
                return std::nullopt;
            mantissa = mantissa * 10 + quint64(c - '0');
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            // A second point finds fraction already at 0 or more and falls to the rejecting
            // branch.
            fraction = 0;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;
    return Decimal::fromParts(negative, mantissa, fraction > 0 ? -fraction : 0);
}

} // namespace

// The handle is reset, not finalized, because the connection's cache keeps it for the next prepare
// of the same SQL. Without the reset an unfinished SELECT would hold its read lock, and the bound
// copies would stay in memory.
SqliteStatement::~SqliteStatement()
{
    if (m_stmt) {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
}

// Chooses the SQLite storage class from the variant's own type; a type not listed is bound as its
// string form. Parameter indexes start at 1, while column indexes start at 0.
void SqliteStatement::bind(int index, const QVariant& value)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(m_stmt, index);
        return;
    }
    switch (value.metaType().id()) {
    case QMetaType::Bool:
        sqlite3_bind_int64(m_stmt, index, value.toBool() ? 1 : 0);
        break;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::Short:
        sqlite3_bind_int64(m_stmt, index, value.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(m_stmt, index, value.toDouble());
        break;
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        // The local array is gone before the statement is stepped, so SQLite has to take a copy.
        sqlite3_bind_blob64(m_stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
        break;
    }
    default: {
        const QByteArray u = value.toString().toUtf8();
        sqlite3_bind_text64(m_stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
        break;
    }
    }
}

// Binds by the attribute's kind, so that value() can read the column back under the same kind.
// Each cast of constData() relies on the type check just before it.
void SqliteStatement::bindValue(int index, const QVariant& value, AttributeKind kind)
{
    if (!value.isValid() || value.isNull()) {
        sqlite3_bind_null(m_stmt, index);
        return;
    }
    // A value held in its kind's canonical type (as the contexts hold them) is bound as it is;
    // any other goes through the general conversion.
    const int id = value.metaType().id();
    switch (kind) {
    case AttributeKind::Text:
        if (id == QMetaType::QString) {
            const QByteArray u = static_cast<const QString*>(value.constData())->toUtf8();
            sqlite3_bind_text64(m_stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
        break;
    case AttributeKind::Flag:
        if (id == QMetaType::Bool) {
            sqlite3_bind_int64(m_stmt, index, *static_cast<const bool*>(value.constData()) ? 1 : 0);
            return;
        }
        break;
    case AttributeKind::Int16:
    case AttributeKind::Int32:
    case AttributeKind::Int64:
        // Just the 64-bit type takes this path; an Int, for example, goes through the conversion
        // at the end.
        if (id == QMetaType::LongLong) {
            sqlite3_bind_int64(m_stmt, index, *static_cast<const qlonglong*>(value.constData()));
            return;
        }
        break;
    case AttributeKind::Double:
        if (id == QMetaType::Double) {
            sqlite3_bind_double(m_stmt, index, *static_cast<const double*>(value.constData()));
            return;
        }
        break;
    case AttributeKind::Date:
        if (id == QMetaType::QDateTime) {
            const auto* date = static_cast<const QDateTime*>(value.constData());
            // A variant can hold a date that is itself invalid, which the null test at the top
            // need not catch. Valid dates are stored as milliseconds since the epoch, so 1.5
            // seconds after it is 1500.
            if (date->isValid())
                sqlite3_bind_int64(m_stmt, index, date->toMSecsSinceEpoch());
            else
                sqlite3_bind_null(m_stmt, index);
            return;
        }
        break;
    case AttributeKind::Data:
        if (id == QMetaType::QByteArray) {
            const auto* bytes = static_cast<const QByteArray*>(value.constData());
            sqlite3_bind_blob64(m_stmt, index, bytes->constData(), sqlite3_uint64(bytes->size()), SQLITE_TRANSIENT);
            return;
        }
        break;
    case AttributeKind::Decimal:
        if (value.metaType() == QMetaType::fromType<Decimal>()) {
            const QByteArray u = static_cast<const Decimal*>(value.constData())->toString().toUtf8();
            sqlite3_bind_text64(m_stmt, index, u.constData(), sqlite3_uint64(u.size()), SQLITE_TRANSIENT, SQLITE_UTF8);
            return;
        }
        break;
    }
    // The value is first coerced to the kind, then turned into its stored form, and bind() picks
    // the storage class from that result.
    bind(index, storevalue::toStorage(storevalue::coerce(value, kind), kind));
}

// False means either that the rows are finished or that the step failed. A caller that must tell
// them apart passes resultCode and compares it with Done.
bool SqliteStatement::step(int* resultCode)
{
    const int rc = sqlite3_step(m_stmt);
    if (resultCode)
        *resultCode = rc;
    return rc == SQLITE_ROW;
}

int SqliteStatement::columnCount() const { return sqlite3_column_count(m_stmt); }

// Follows the storage class found in the row, not any attribute kind. Text and blobs are copied
// out, because SQLite's pointers end with the next step or reset.
QVariant SqliteStatement::column(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_TEXT: {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        return QString::fromUtf8(p, sqlite3_column_bytes(m_stmt, index));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
        return QByteArray(p, sqlite3_column_bytes(m_stmt, index));
    }
    default:
        return QVariant();
    }
}

QVariant SqliteStatement::value(int index, AttributeKind kind) const
{
    // The stored type a kind is written as is read straight into its value; anything else (files
    // written by hand or older versions) takes the general conversion.
    const int type = sqlite3_column_type(m_stmt, index);
    switch (type) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        switch (kind) {
        case AttributeKind::Flag:
            return QVariant(sqlite3_column_int64(m_stmt, index) != 0);
        case AttributeKind::Int16:
        case AttributeKind::Int32:
        case AttributeKind::Int64:
            return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
        case AttributeKind::Date:
            // The stored number carries no time zone, so the date is always given back in UTC.
            return QVariant(QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(m_stmt, index), Qt::UTC));
        default:
            break;
        }
        break;
    case SQLITE_FLOAT:
        if (kind == AttributeKind::Double)
            return QVariant(sqlite3_column_double(m_stmt, index));
        break;
    case SQLITE_TEXT:
        if (kind == AttributeKind::Text || kind == AttributeKind::Decimal) {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
            const int size = sqlite3_column_bytes(m_stmt, index);
            if (kind == AttributeKind::Text)
                return QString::fromUtf8(p, size);
            // The store writes decimals in plain form ("-12.5"); one of up to 18 digits is read
            // straight into its parts. Other text takes the general reader.
            if (const std::optional<Decimal> d = plainDecimal(p, size))
                return QVariant::fromValue(*d);
            // A decimal's text is short ASCII: read in place, without a string of its own.
            char16_t wide[64];
            // Reached by text plainDecimal refuses, such as "1e5" or a number of 20 digits. Up to
            // 64 ASCII bytes are widened on the stack; longer or non-ASCII text goes through a
            // QString.
            bool ascii = size <= int(std::size(wide));
            for (int i = 0; ascii && i < size; ++i) {
                // The cast to quint8 matters where char is signed: a byte such as 0xC3 would be
                // negative there and pass as ASCII.
                ascii = quint8(p[i]) < 0x80;
                wide[i] = char16_t(quint8(p[i]));
            }
            const auto d = ascii ? Decimal::fromString(QStringView(wide, size))
                                 : Decimal::fromString(QString::fromUtf8(p, size));
            // Text that is no decimal reads as an invalid variant, the same answer as for NULL.
            return d ? QVariant::fromValue(*d) : QVariant();
        }
        break;
    case SQLITE_BLOB:
        if (kind == AttributeKind::Data) {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, index));
            return QByteArray(p, sqlite3_column_bytes(m_stmt, index));
        }
        break;
    default:
        break;
    }
    return storevalue::fromStorage(column(index), kind);
}

// NULL reads as 0 here, so a caller that must tell the two apart asks columnIsNull().
qint64 SqliteStatement::columnInt64(int index) const { return sqlite3_column_int64(m_stmt, index); }
bool SqliteStatement::columnIsNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

// The cached statements go first: sqlite3_close_v2 would otherwise keep the database open behind
// the scenes until the last of them was finalized.
SqliteConnection::~SqliteConnection()
{
    for (sqlite3_stmt* s : std::as_const(m_statements))
        sqlite3_finalize(s);
    if (m_db)
        sqlite3_close_v2(m_db);
}

bool SqliteConnection::open(const QString& path, StoreError& error, bool create)
{
    // SQLITE_OPEN_NOMUTEX leaves out SQLite's own locking of the handle, so a connection must not
    // be used by two threads at once. Without the create flag a missing file is an error.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    if (create)
        flags |= SQLITE_OPEN_CREATE;
    return openWith(QFile::encodeName(path), flags, error);
}

bool SqliteConnection::openForReading(const QString& path, StoreError& error)
{
    const QFileInfo file(path);
    // The path is percent-encoded so that a "?" or "#" in a file name is not taken for the start
    // of the URI's parameters.
    QByteArray uri = QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded() + QByteArrayLiteral("?mode=ro");
    // A log beside the file may hold committed pages not yet in the database. Opening as immutable
    // would ignore them.
    const bool logWaits = QFileInfo::exists(file.absoluteFilePath() + QStringLiteral("-wal"));
    // Reading a database in WAL mode needs its shared memory file, which must either exist already
    // or be creatable in the directory.
    const bool canMakeShm = ::access(QFile::encodeName(file.absolutePath()).constData(), W_OK) == 0
        || QFileInfo::exists(file.absoluteFilePath() + QStringLiteral("-shm"));
    // With no log and no way to make the shared memory file, as in a read-only directory, a WAL
    // database could not be opened normally. Immutable drops locking and change detection, so it
    // is used in this case alone.
    if (!logWaits && !canMakeShm)
        uri += QByteArrayLiteral("&immutable=1");
    return openWith(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, error);
}

bool SqliteConnection::openWith(const QByteArray& p, int flags, StoreError& error)
{
    if (sqlite3_open_v2(p.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // A failed open usually still gives a handle that carries the error, so the message is
        // read before the handle is closed. Clearing m_db makes the guarded methods and the
        // destructor treat the connection as closed.
        fillError(error, QStringLiteral("open"));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    // From here on step results and error codes carry the extended form, so a comparison with a
    // primary code such as Constraint needs sqliteresult::primary() first.
    sqlite3_extended_result_codes(m_db, 1);
    // A lock held by another connection is waited for up to 5 seconds before a call gives up with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, 5000);
    sqlite3_create_function_v2(m_db, "qv_strop", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &sqlStringOperation,
        nullptr, nullptr, nullptr);
    // SQLite accepts only deterministic functions in an index. Innocuous lets the schema call it
    // even when the schema is not trusted. Stored index entries hold its results, so a change in
    // folding needs those indexes rebuilt.
    sqlite3_create_function_v2(m_db, "qv_fold", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
        &sqlFold, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(
        m_db, "qv_flagcount", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, &sqlFlagCount, nullptr, nullptr, nullptr);
    // Functions and collations belong to the connection, not the file, so each open must register
    // them again. An index sorted by QVDEC depends on its order staying the same.
    sqlite3_create_collation_v2(m_db, "QVDEC", SQLITE_UTF8, nullptr, &decimalCollation, nullptr);
    flagindex::registerFunctions(m_db);
    // Reading the schema touches the file header, so a file that is no database fails here. The
    // journal mode is left alone: switching it would write into a file that may not be ours.
    if (!exec(QStringLiteral("SELECT count(*) FROM sqlite_master"), error)
        || !exec(QStringLiteral("PRAGMA synchronous=NORMAL"), error)
        || !exec(QStringLiteral("PRAGMA foreign_keys=OFF"), error)
        // A larger page cache (filled only as pages are read): lookups by index touch pages all
        // over the file, and a read call per page costs more than the lookup itself.
        || !setCacheSize(kDefaultCacheKiB, error)) {
        for (sqlite3_stmt* s : std::as_const(m_statements))
            sqlite3_finalize(s);
        // Finalized handles must leave the cache as well, or the destructor would finalize them a
        // second time.
        m_statements.clear();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    return true;
}

bool SqliteConnection::setCacheSize(int kib, StoreError& error)
{
    // The minus sign makes SQLite read the number as KiB; a positive one would mean pages. A kib
    // of 2000 gives cache_size=-2000, about 2 MB whatever the page size.
    return exec(QStringLiteral("PRAGMA cache_size=-%1").arg(kib), error);
}

// Kept apart from opening because WAL mode is written into the file and outlasts this connection.
bool SqliteConnection::enableWriteAheadLog(StoreError& error)
{
    return exec(QStringLiteral("PRAGMA journal_mode=WAL"), error);
}

// Statements are cached by their exact SQL text, so the same text gives the same handle. Preparing
// it again while an earlier SqliteStatement is still being stepped resets that one and clears its
// values; nested loops need differing SQL. Values belong in parameters, since each new text adds
// an entry that stays until the connection closes.
SqliteStatement SqliteConnection::prepare(const QString& sql, StoreError& error)
{
    if (sqlite3_stmt* cached = m_statements.value(sql)) {
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return SqliteStatement(cached);
    }
    sqlite3_stmt* stmt = nullptr;
    const QByteArray u = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, u.constData(), int(u.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr)
        != SQLITE_OK) {
        fillError(error, QStringLiteral("prepare"));
        return SqliteStatement();
    }
    // Only a successful compile is cached; after a failure the next call tries again.
    m_statements.insert(sql, stmt);
    return SqliteStatement(stmt);
}

// Runs every statement in the text, drops any rows and bypasses the cache. SQLite's separate
// message is just freed, because fillError reads the same text from the handle.
bool SqliteConnection::exec(const QString& sql, StoreError& error)
{
    char* message = nullptr;
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
        fillError(error, QStringLiteral("exec"));
        sqlite3_free(message);
        return false;
    }
    return true;
}

qint64 SqliteConnection::lastInsertRowId() const { return sqlite3_last_insert_rowid(m_db); }
QString SqliteConnection::lastErrorMessage() const
{
    // sqlite3_open_v2 gives no handle at all only when memory runs out, hence this answer for a
    // null one.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}
int SqliteConnection::lastErrorCode() const { return m_db ? sqlite3_errcode(m_db) : SQLITE_NOMEM; }
// Frees cached pages that are not in use; they are read from the file again when needed.
void SqliteConnection::releaseCachedPages()
{
    if (m_db)
        sqlite3_db_release_memory(m_db);
}
qint64 SqliteConnection::cachedPageBytes() const
{
    int current = 0;
    int highest = 0;
    return m_db && sqlite3_db_status(m_db, SQLITE_DBSTATUS_CACHE_USED, &current, &highest, 0) == SQLITE_OK ? current
                                                                                                           : 0;
}
// True means no transaction is open. A closed connection answers false, so false alone does not
// prove that one is.
bool SqliteConnection::isAutocommit() const { return m_db && sqlite3_get_autocommit(m_db) != 0; }
int SqliteConnection::lastExtendedErrorCode() const { return m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM; }

// Must run right after the failing call, as another call on the same handle may replace the code
// and message.
void SqliteConnection::fillError(StoreError& error, const QString& what) const
{
    error.domain = QStringLiteral("SQLite");
    error.code = lastExtendedErrorCode();
    error.message = what + QStringLiteral(": ") + lastErrorMessage();
    error.userInfo = { { QStringLiteral("NSSQLiteErrorDomain"), lastExtendedErrorCode() },
        { QStringLiteral("reason"), lastErrorMessage() } };
}

// IMMEDIATE takes the write lock at once, so a busy database shows up here and not halfway through
// the writes. BEGIN fails inside an open transaction, so these guards do not nest; the failure is
// kept in m_error.
SqliteTransaction::SqliteTransaction(SqliteConnection& connection)
    : m_connection(connection)
{
    m_active = m_connection.exec(QStringLiteral("BEGIN IMMEDIATE"), m_error);
}

SqliteTransaction::~SqliteTransaction()
{
    // Also reached after a failed COMMIT, which leaves m_committed false.
    if (m_active && !m_committed) {
        StoreError ignored;
        m_connection.exec(QStringLiteral("ROLLBACK"), ignored);
    }
}

bool SqliteTransaction::commit(StoreError& error)
{
    // When BEGIN failed, the error argument is left untouched; the reason is in m_error.
    if (!m_active)
        return false;
    if (!m_connection.exec(QStringLiteral("COMMIT"), error))
        return false;
    m_committed = true;
    return true;
}

// Lets several queries see one state of the database, even if another connection writes between
// them.
SqliteReadTransaction::SqliteReadTransaction(SqliteConnection& connection)
    : m_connection(connection)
{
    // Inside a transaction the reads already share one state. m_began stays false, so the
    // destructor leaves that outer transaction alone.
    if (!m_connection.isAutocommit())
        return;
    // A failed BEGIN leaves each query reading on its own, as without this guard.
    StoreError ignored;
    // A plain BEGIN takes no lock; the shared state is fixed by the first read after it.
    SqliteStatement begin = m_connection.prepare(QStringLiteral("BEGIN"), ignored);
    // step() gives false for success and failure alike, so the autocommit flag is what shows that
    // the transaction really began.
    m_began = begin.isValid() && !begin.step() && !m_connection.isAutocommit();
}

SqliteReadTransaction::~SqliteReadTransaction()
{
    // SQLite may have rolled the transaction back by itself after an error, and then nothing is
    // left to end.
    if (!m_began || m_connection.isAutocommit())
        return;
    StoreError ignored;
    SqliteStatement commit = m_connection.prepare(QStringLiteral("COMMIT"), ignored);
    if (commit.isValid())
        commit.step();
    // If COMMIT did not go through, the rollback keeps the connection from staying in a
    // transaction, where the next BEGIN would fail.
    if (!m_connection.isAutocommit())
        m_connection.exec(QStringLiteral("ROLLBACK"), ignored);
}
