/*
 * Reads and writes the XML format catalogue, the user's format file and the group list. On
 * reading, LoadDocument parses the whole file and each element child of the root becomes one
 * record; the Required, Int and Bool helpers throw ReadFault naming the field, which the loaders
 * catch to report one message naming file and record. AppendFormat and DeleteFormat reload the
 * file, edit its tree and save it whole, while SaveSkipFlags changes only Skip attributes and
 * keeps the bytes around the root. Optional elements are written only when they differ from the
 * defaults their readers fall back to.
 */
#include "profiles/FormatDatabase.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>
#include <stdexcept>

#include "common/AppPaths.h"
#include "common/WholeFile.h"
#include "profiles/TrackChoice.h"
#include "profiles/ValueLimits.h"

namespace {

// A fault in one record; the text names the field and the value.
struct ReadFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Both directions use UTF-8, the text form of the char-based pugixml calls in this file.
QString FromXml(const char* text) { return QString::fromUtf8(text); }
std::string ToXml(const QString& text) { return text.toStdString(); }

// Messages about a record show only the file name; LoadDocument's own messages show the full path.
QString FileLabel(const QString& path) { return QFileInfo(path).fileName(); }

// Loads a whole file into doc. Returns false with an error text when it cannot be read or parsed.
bool LoadDocument(const QString& path, pugi::xml_document& doc, unsigned parseFlags, QString* error,
                  pugi::xml_encoding* encoding = nullptr, bool* hadBom = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QString("Cannot open \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Taken from the raw bytes because the parsed tree does not keep the mark; SaveSkipFlags
    // writes it back when it cannot splice.
    if (hadBom) *hadBom = bytes.startsWith("\xEF\xBB\xBF");
    // load_buffer copies the bytes and detects the encoding itself, so bytes may go out of scope
    // and files in other encodings still parse.
    const pugi::xml_parse_result result = doc.load_buffer(bytes.constData(), bytes.size(), parseFlags);
    if (!result) {
        if (error)
            *error = QString("\"%1\" is not a valid XML file (%2 at byte %3).")
                         .arg(path, QString::fromUtf8(result.description()))
                         .arg(result.offset);
        return false;
    }
    if (encoding) *encoding = result.encoding;
    return true;
}

QByteArray ReadFileBytes(const QString& path) {
    QFile file(path);
    // An unreadable file gives an empty array rather than an error; SaveSkipFlags then fails its
    // splice checks and saves the tree instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes through a temporary file, so a failed write never leaves a damaged file behind.
bool SaveBytes(const QByteArray& text, const QString& path, QString* error) {
    return SaveWholeFile(path, text, error);
}

bool SaveDocument(const pugi::xml_document& doc, const QString& path, unsigned formatFlags,
                  pugi::xml_encoding encoding, const char* indent, QString* error) {
    // The whole text is built in memory first, so the file is only touched once the text is
    // complete.
    std::ostringstream out;
    doc.save(out, indent, formatFlags, encoding);
    const std::string text = out.str();
    return SaveBytes(QByteArray(text.data(), static_cast<qsizetype>(text.size())), path, error);
}

QString RequiredAttribute(const pugi::xml_node& node, const char* name) {
    const pugi::xml_attribute attr = node.attribute(name);
    // Only a missing attribute throws here: a present but empty one returns an empty text, which
    // text fields accept and numeric ones reject in their conversion.
    if (!attr) throw ReadFault(QString("the attribute \"%1\" is missing").arg(name).toStdString());
    return FromXml(attr.value());
}

int ToInteger(const QString& text, const char* name) {
    bool ok = false;
    // Surrounding spaces are allowed; other characters or a value beyond int make ok false and
    // throw.
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw ReadFault(
            QString("\"%1\" is not a valid integer value for \"%2\"").arg(text, name).toStdString());
    return value;
}

bool ToBoolean(const QString& text, const char* name) {
    const QString t = text.trimmed();
    // True and False match in any letter case; otherwise any integer counts, non-zero as true, so
    // the "-1" and "0" that SaveSkipFlags writes read back as true and false.
    if (t.compare("True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare("False", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const int value = t.toInt(&ok);
    if (!ok)
        throw ReadFault(
            QString("\"%1\" is not a valid boolean value for \"%2\"").arg(text, name).toStdString());
    return value != 0;
}

int IntAttribute(const pugi::xml_node& node, const char* name) {
    return ToInteger(RequiredAttribute(node, name), name);
}

bool BoolAttribute(const pugi::xml_node& node, const char* name) {
    return ToBoolean(RequiredAttribute(node, name), name);
}

// child_value gives an empty text for a missing element, so absent and empty read the same.
QString OptionalText(const pugi::xml_node& node, const char* name) { return FromXml(node.child_value(name)); }

QString RequiredText(const pugi::xml_node& node, const char* name) {
    const QString text = OptionalText(node, name);
    if (text.isEmpty())
        throw ReadFault(QString("the element \"%1\" is missing or empty").arg(name).toStdString());
    return text;
}

int IntElement(const pugi::xml_node& node, const char* name) {
    return ToInteger(RequiredText(node, name), name);
}

// The rate-control elements' words, by mode.
constexpr const char* kRateModeWords[] = {"BitRate", "Quality", "TargetSize"};

// A word this version does not know (a later version's mode) converts by bit rate, as the
// versions before rate control did.
int RateModeFromText(const QString& text) {
    // The array position is the mode returned; case and surrounding spaces are ignored, so "
    // quality " gives 1.
    for (int mode = 0; mode < static_cast<int>(std::size(kRateModeWords)); ++mode)
        if (text.trimmed().compare(QLatin1String(kRateModeWords[mode]), Qt::CaseInsensitive) == 0)
            return mode;
    return kRateByBitRate;
}

// An optional number: absent or unreadable keeps fallback, a readable one is brought into lo..hi.
int OptionalInt(const pugi::xml_node& node, const char* name, int fallback, int lo, int hi) {
    bool ok = false;
    const int value = OptionalText(node, name).trimmed().toInt(&ok);
    // With lo 0 and hi 1000000, as for TargetSize: "-5" becomes 0, while "abc" or an absent
    // element gives fallback.
    return ok ? std::clamp(value, lo, hi) : fallback;
}

// An optional "True" element; anything else (absent, a later version's word) is false.
bool OptionalFlag(const pugi::xml_node& node, const char* name) {
    const QString text = OptionalText(node, name).trimmed();
    // Besides "True" in any case, "1" and "-1" count; "0", "False" and empty are false, and
    // nothing here throws.
    return text.compare("True", Qt::CaseInsensitive) == 0 || text == "1" || text == "-1";
}

// The optional rate-control elements; absent ones leave the format converting by bit rate.
void ReadRateControl(const pugi::xml_node& enc, TFormatInfo& info) {
    info.VideoRateMode = RateModeFromText(OptionalText(enc, "VideoRateControl"));
    info.VideoQuality = OptionalInt(enc, "VideoQuality", kDefaultQuality, kMinQuality, kMaxQuality);
    info.TargetSizeMB = OptionalInt(enc, "TargetSize", 0, 0, 1000000);
    info.TwoPass = OptionalFlag(enc, "TwoPass");
    // Audio has no target size of its own: the video takes what the sound leaves.
    info.AudioRateMode = RateModeFromText(OptionalText(enc, "AudioRateControl")) == kRateByQuality
                             ? kRateByQuality
                             : kRateByBitRate;
    info.AudioQuality = OptionalInt(enc, "AudioQuality", kDefaultQuality, kMinQuality, kMaxQuality);
}

// The optional track elements; absent ones leave the default track and no subtitles.
void ReadTrackChoice(const pugi::xml_node& enc, TFormatInfo& info) {
    // Only whether all audio tracks are kept survives into the record; any other track choice
    // reads as false.
    info.AllAudioTracks = KeepsAllAudioTracks(OptionalText(enc, "AudioTracks"));
    info.SubtitleMode = SubtitleModeFromText(OptionalText(enc, "Subtitles"));
}

// Fields are read in order and the first bad one throws, so a record with several faults reports
// only the earliest.
TFormatInfo ReadFormat(const pugi::xml_node& node, bool withIcon) {
    TFormatInfo info;
    info.ID = IntAttribute(node, "ID");
    info.Skip = BoolAttribute(node, "Skip");
    info.FormatType = IntAttribute(node, "FormatType");
    info.Format = RequiredAttribute(node, "Format");
    info.ICON = RequiredAttribute(node, "ICON");
    info.GroupID = IntAttribute(node, "GroupID");
    info.Enabled = BoolAttribute(node, "Enabled");
    // Loaded only when asked; a missing icon file gives a null image, not a fault.
    if (withIcon) info.IconImage = LoadFormatIcon(info.ICON);
    info.Name = RequiredText(node, "Name");
    info.description = RequiredText(node, "description");
    info.VideoEncoderList = OptionalText(node, "VideoEncoderList");
    // The video lists are required only for a record with video encoders, so an audio-only record
    // may leave them out.
    if (!info.VideoEncoderList.isEmpty()) {
        info.ResolutionList = RequiredText(node, "ResolutionList");
        info.FrameRateList = RequiredText(node, "FrameRateList");
        info.VideoBitRateList = RequiredText(node, "VideoBitRateList");
    }
    info.AudioEncoderlist = RequiredText(node, "AudioEncoderlist");
    info.SampleRateList = RequiredText(node, "SampleRateList");
    info.ChannelList = RequiredText(node, "ChannelList");
    info.AudioBitRateList = RequiredText(node, "AudioBitRateList");
    const pugi::xml_node enc = node.child("EncParam");
    if (!enc) throw ReadFault("the element \"EncParam\" is missing");
    info.Interpolation = IntElement(enc, "Interpolation");
    info.ResizeStyle = IntElement(enc, "ResizeStyle");
    info.VideoEncoder = OptionalText(enc, "VideoEncoder");
    info.Resolution = OptionalText(enc, "Resolution");
    info.VideoBitrate = IntElement(enc, "VideoBitrate");
    info.FrameRate = OptionalText(enc, "FrameRate");
    info.AudioEncoder = RequiredText(enc, "AudioEncoder");
    info.Channel = IntElement(enc, "Channel");
    info.SampleRate = IntElement(enc, "SampleRate");
    info.AudioBitrate = IntElement(enc, "AudioBitrate");
    info.Norm = IntElement(enc, "Norm");
    const QString limit = OptionalText(enc, "SizeIsLimit");
    // Unlike the flags below, a present SizeIsLimit must read as a boolean or the record fails;
    // absent or empty means false.
    info.SizeIsLimit = !limit.isEmpty() && ToBoolean(limit, "SizeIsLimit");
    ReadRateControl(enc, info);
    ReadTrackChoice(enc, info);
    info.VideoCopy = OptionalFlag(enc, "VideoCopy");
    info.AudioCopy = OptionalFlag(enc, "AudioCopy");
    return info;
}

void AddTextElement(pugi::xml_node& parent, const char* name, const QString& text) {
    // An empty text still creates the element, empty, and OptionalText then reads it as absent.
    parent.append_child(name).text().set(ToXml(text).c_str());
}

void AddIntElement(pugi::xml_node& parent, const char* name, int value) {
    parent.append_child(name).text().set(value);
}

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// Only what differs from converting by bit rate is written: such a format's record stays as the
// versions before rate control wrote it, and those versions skip the elements they do not know.
void WriteRateControl(pugi::xml_node& enc, const TFormatInfo& info) {
    // The clamp keeps an unknown mode inside the word table.
    auto word = [](int mode) { return QString::fromLatin1(kRateModeWords[std::clamp(mode, 0, 2)]); };
    if (info.VideoRateMode != kRateByBitRate) {
        AddTextElement(enc, "VideoRateControl", word(info.VideoRateMode));
        // Quality is written only in quality mode and the size only in target size mode; on
        // reading, the other gets its default.
        if (info.VideoRateMode == kRateByQuality) AddIntElement(enc, "VideoQuality", info.VideoQuality);
        if (info.VideoRateMode == kRateByTargetSize) AddIntElement(enc, "TargetSize", info.TargetSizeMB);
    }
    // TwoPass is written whatever the video mode.
    if (info.TwoPass) AddTextElement(enc, "TwoPass", TrueFalse(true));
    if (info.AudioRateMode == kRateByQuality) {
        AddTextElement(enc, "AudioRateControl", word(kRateByQuality));
        AddIntElement(enc, "AudioQuality", info.AudioQuality);
    }
}

// Like the rate control, only a choice other than the default is written.
void WriteTrackChoice(pugi::xml_node& enc, const TFormatInfo& info) {
    if (info.AllAudioTracks) AddTextElement(enc, "AudioTracks", QStringLiteral("All"));
    if (info.SubtitleMode != 0) AddTextElement(enc, "Subtitles", SubtitleModeText(info.SubtitleMode));
}

// User format files are written indented, one element per line, with an XML declaration.
constexpr unsigned kWriteFlags = pugi::format_indent;

}  // namespace

// The catalogue and the groups come from the data folder and the user's formats from the user
// folder, each as AppPaths resolves the name.
QString CatalogueFilePath() { return AppPaths::Instance().DataFile(kCatalogueFileName); }
QString UserFormatFilePath() { return AppPaths::Instance().UserFile(kUserFormatFileName); }
QString GroupFilePath() { return AppPaths::Instance().DataFile(kGroupFileName); }

QImage LoadFormatIcon(const QString& name) {
    if (name.isEmpty()) return QImage();
    // Example: ICON "mp4" looks for skin/Format/mp4.png in the data folder; an empty name or a
    // missing file gives a null image.
    const QString path = AppPaths::Instance().DataFile("skin/Format/" + name + ".png");
    return QFileInfo::exists(path) ? QImage(path) : QImage();
}

bool LoadFormatList(const QString& path, TFormatList& list, QString* error, bool withIcons) {
    // A missing file is no error: the list is left as it is and true returned, as when the user
    // has saved no formats yet.
    if (!QFileInfo::exists(path)) return true;
    pugi::xml_document doc;
    // Records are appended without clearing list, so several files can be loaded into one list.
    if (!LoadDocument(path, doc, pugi::parse_default, error)) return false;
    int index = 0;
    // Stays true until the first record is left out; only that record's message is kept, later
    // ones are dropped silently, and the function then returns false even though the sound records
    // loaded.
    bool sound = true;
    for (pugi::xml_node node : doc.document_element().children()) {
        if (node.type() != pugi::node_element) continue;
        // Counts element children only, from 1, so "record 3" is the third element whatever
        // comments or text lie between.
        ++index;
        try {
            TFormatInfo info = ReadFormat(node, withIcons);
            // A record with an impossible default is left out rather than kept for later runs to
            // fail on; the records after it still load.
            const QString absurd = CheckFormatValues(info);
            if (absurd.isEmpty()) {
                list.push_back(std::move(info));
            } else if (sound) {
                sound = false;
                if (error)
                    *error = QString("The format list \"%1\": record %2 (ID %3, \"%4\") is left out: %5.")
                                 .arg(FileLabel(path))
                                 .arg(index)
                                 .arg(info.ID)
                                 .arg(info.Name, absurd);
            }
        } catch (const ReadFault& fault) {
            // A read fault stops the whole load with false, and records pushed before it stay in
            // list; a missing ID attribute reads as empty and is left out of the message.
            if (error) {
                const char* id = node.attribute("ID").value();
                *error = QString("Cannot read the format list \"%1\": record %2%3: %4.")
                             .arg(FileLabel(path))
                             .arg(index)
                             .arg(*id ? QString(" (ID %1)").arg(FromXml(id)) : QString())
                             .arg(QString::fromStdString(fault.what()));
            }
            return false;
        }
    }
    return sound;
}

bool AppendFormat(const TFormatInfo& info, const QString& path, QString* error) {
    pugi::xml_document doc;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    // Reloading with the declaration and comments keeps them on save, and the detected encoding is
    // written back; without a file the tree starts empty and is saved in UTF-8.
    if (QFileInfo::exists(path)) {
        // Never overwrite a file we could not read: it may hold the user's formats.
        if (!LoadDocument(path, doc, pugi::parse_default | pugi::parse_declaration | pugi::parse_comments,
                          error, &encoding))
            return false;
    }
    pugi::xml_node root = doc.document_element();
    // Only a new tree gets the "product" root; an existing root is used under its own name.
    if (!root) root = doc.append_child("product");
    pugi::xml_node node = root.append_child("FormatInfo");
    // Skip and Enabled are written as True or False, while SaveSkipFlags writes -1 or 0; ToBoolean
    // reads both.
    node.append_attribute("ID") = info.ID;
    node.append_attribute("Skip") = TrueFalse(info.Skip);
    node.append_attribute("FormatType") = info.FormatType;
    node.append_attribute("Format") = ToXml(info.Format).c_str();
    node.append_attribute("ICON") = ToXml(info.ICON).c_str();
    node.append_attribute("GroupID") = info.GroupID;
    node.append_attribute("Enabled") = TrueFalse(info.Enabled);
    AddTextElement(node, "Name", info.Name);
    AddTextElement(node, "description", info.description);
    // Always written, even empty; since an empty element reads as absent, an audio-only record
    // reloads without its video lists being required.
    AddTextElement(node, "VideoEncoderList", info.VideoEncoderList);
    AddTextElement(node, "ResolutionList", info.ResolutionList);
    AddTextElement(node, "FrameRateList", info.FrameRateList);
    AddTextElement(node, "VideoBitRateList", info.VideoBitRateList);
    AddTextElement(node, "AudioEncoderlist", info.AudioEncoderlist);
    AddTextElement(node, "SampleRateList", info.SampleRateList);
    AddTextElement(node, "ChannelList", info.ChannelList);
    AddTextElement(node, "AudioBitRateList", info.AudioBitRateList);
    pugi::xml_node enc = node.append_child("EncParam");
    AddIntElement(enc, "Interpolation", info.Interpolation);
    AddIntElement(enc, "ResizeStyle", info.ResizeStyle);
    AddTextElement(enc, "VideoEncoder", info.VideoEncoder);
    AddTextElement(enc, "Resolution", info.Resolution);
    AddIntElement(enc, "VideoBitrate", info.VideoBitrate);
    AddTextElement(enc, "FrameRate", info.FrameRate);
    AddTextElement(enc, "AudioEncoder", info.AudioEncoder);
    AddIntElement(enc, "Channel", info.Channel);
    AddIntElement(enc, "SampleRate", info.SampleRate);
    AddIntElement(enc, "AudioBitrate", info.AudioBitrate);
    AddIntElement(enc, "Norm", info.Norm);
    // Written only when true; reading treats its absence as false.
    if (info.SizeIsLimit) AddTextElement(enc, "SizeIsLimit", TrueFalse(true));
    WriteRateControl(enc, info);
    WriteTrackChoice(enc, info);
    // Only a copying format has them, so every other record is written as before.
    if (info.VideoCopy) AddTextElement(enc, "VideoCopy", TrueFalse(true));
    if (info.AudioCopy) AddTextElement(enc, "AudioCopy", TrueFalse(true));
    return SaveDocument(doc, path, kWriteFlags, encoding, "\t", error);
}

// Removes the first element whose ID attribute reads as id; no match or a missing file leaves the
// file untouched and returns true.
bool DeleteFormat(int id, const QString& path, QString* error) {
    if (!QFileInfo::exists(path)) return true;
    pugi::xml_document doc;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    if (!LoadDocument(path, doc, pugi::parse_default | pugi::parse_declaration | pugi::parse_comments, error,
                      &encoding))
        return false;
    pugi::xml_node root = doc.document_element();
    for (pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element) continue;
        bool ok = false;
        // Elements whose ID is missing or not an integer are passed over.
        const int nodeId = FromXml(node.attribute("ID").value()).trimmed().toInt(&ok);
        if (ok && nodeId == id) {
            // Returning straight after the removal keeps the loop from stepping on from the
            // removed node.
            root.remove_child(node);
            return SaveDocument(doc, path, kWriteFlags, encoding, "\t", error);
        }
    }
    return true;
}

// Each element is matched by ID to the first catalogue entry with that ID and its Skip set to "-1"
// or "0"; elements without a match are left alone, and a missing Skip attribute is added.
bool SaveSkipFlags(const QString& path, const TFormatList& catalogue, QString* error) {
    if (!QFileInfo::exists(path)) return true;
    // Keep everything the file holds (declaration, comments, whitespace, line ends) so that only the
    // "Skip" values change when it is written back.
    constexpr unsigned parseFlags = pugi::parse_declaration | pugi::parse_doctype | pugi::parse_pi |
                                    pugi::parse_comments | pugi::parse_cdata | pugi::parse_escapes |
                                    pugi::parse_ws_pcdata;
    pugi::xml_document doc;
    pugi::xml_encoding encoding = pugi::encoding_utf8;
    bool hadBom = false;
    if (!LoadDocument(path, doc, parseFlags, error, &encoding, &hadBom)) return false;
    bool changed = false;
    for (pugi::xml_node node : doc.document_element().children()) {
        if (node.type() != pugi::node_element) continue;
        bool ok = false;
        const int id = FromXml(node.attribute("ID").value()).trimmed().toInt(&ok);
        if (!ok) continue;
        for (const TFormatInfo& info : catalogue) {
            if (info.ID != id) continue;
            const char* value = info.Skip ? "-1" : "0";
            pugi::xml_attribute skip = node.attribute("Skip");
            if (!skip) skip = node.append_attribute("Skip");
            // The file is written only when some value's text changes; a file spelling Skip as
            // True or False differs in text, so it is rewritten as -1 or 0 on the first save.
            if (std::string(skip.value()) != value) {
                skip.set_value(value);
                changed = true;
            }
            break;
        }
    }
    if (!changed) return true;
    // The DOM drops the whitespace around the root element; splice the printed root between the
    // file's own prolog and epilog so those bytes survive as well.
    const pugi::xml_node root = doc.document_element();
    const QByteArray bytes = ReadFileBytes(path);
    const QByteArray rootName = QByteArray("<") + root.name();
    // offset_debug places the root's name in the parsed buffer; one byte back is its '<', which
    // the check below confirms against the file's bytes.
    const qsizetype rootStart = root.offset_debug() - 1;
    // The last closing tag of that name ends the root, since any nested element of the same name
    // closes before it; rootEnd is its '>'.
    const qsizetype closing = bytes.lastIndexOf("</" + QByteArray(root.name()));
    const qsizetype rootEnd = closing < 0 ? -1 : bytes.indexOf('>', closing);
    // Splicing needs a UTF-8 file, since the printed root is UTF-8 and is joined to the file's raw
    // bytes, and offsets confirmed by the bytes read again; the prolog, BOM included, and the
    // epilog are kept byte for byte.
    if (encoding == pugi::encoding_utf8 && rootStart >= 0 && bytes.mid(rootStart).startsWith(rootName) &&
        closing > rootStart && rootEnd > 0) {
        std::ostringstream out;
        // Raw output adds no indentation; the whitespace inside the root was kept by
        // parse_ws_pcdata, so it prints back as it was.
        root.print(out, "", pugi::format_raw, pugi::encoding_utf8);
        const std::string printed = out.str();
        const QByteArray text =
            bytes.left(rootStart) + QByteArray(printed.data(), printed.size()) + bytes.mid(rootEnd + 1);
        return SaveBytes(text, path, error);
    }
    // Otherwise the whole tree is saved raw in its own encoding; the parsed declaration is printed
    // from the tree, so none is added, and a BOM is written only when the file had one.
    unsigned formatFlags = pugi::format_raw | pugi::format_no_declaration;
    if (hadBom) formatFlags |= pugi::format_write_bom;
    return SaveDocument(doc, path, formatFlags, encoding, "", error);
}

// Only well-formed XML is checked, not the records: a file that parses stays, and so does a
// missing one; an unparsable one goes to SetAsideDamagedFile, whose result is returned.
QString SetAsideUnreadableFormatList(const QString& path) {
    if (!QFileInfo::exists(path)) return QString();
    QFile file(path);
    // A file that cannot even be opened is not known to be damaged: it stays.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    const QByteArray bytes = file.readAll();
    file.close();
    pugi::xml_document doc;
    if (doc.load_buffer(bytes.constData(), bytes.size(), pugi::parse_default)) return QString();
    return SetAsideDamagedFile(path);
}

void ClearFormatList(TFormatList& list) {
    list.clear();
    // shrink_to_fit also asks the vector to give up its capacity.
    list.shrink_to_fit();
}

// Unlike LoadFormatList, groups is cleared first and a missing file fails as unopenable; the first
// unreadable group stops the load, with the groups before it kept.
bool LoadGroups(const QString& path, TGroupList& groups, QString* error, bool withIcons) {
    groups.clear();
    pugi::xml_document doc;
    if (!LoadDocument(path, doc, pugi::parse_default, error)) return false;
    // A file with no root element is refused rather than read as no groups.
    if (!doc.document_element()) {
        if (error) *error = QString("\"%1\" holds no groups.").arg(path);
        return false;
    }
    int index = 0;
    for (pugi::xml_node node : doc.document_element().children()) {
        if (node.type() != pugi::node_element) continue;
        ++index;
        try {
            TGroupFormat group;
            group.FormatType = IntAttribute(node, "ForamtType");
            group.order = IntAttribute(node, "order");
            group.Name = RequiredAttribute(node, "Name");
            const QString icon = RequiredAttribute(node, "ICO");
            // ICO is required even when icons are not loaded.
            if (withIcons) group.IconImage = LoadFormatIcon(icon);
            groups.push_back(std::move(group));
        } catch (const ReadFault& fault) {
            if (error)
                *error = QString("Cannot read the group list \"%1\": group %2: %3.")
                             .arg(FileLabel(path))
                             .arg(index)
                             .arg(QString::fromStdString(fault.what()));
            return false;
        }
    }
    return true;
}

// A group is empty when no format whose GroupID equals its order is shown, skipped formats not
// counting; groups of FormatType 2 keep whatever IsEmpty they had.
void MarkEmptyGroups(TGroupList& groups, const TFormatList& catalogue) {
    for (TGroupFormat& group : groups) {
        if (group.FormatType == 2) continue;
        group.IsEmpty = true;
        for (const TFormatInfo& info : catalogue) {
            if (info.GroupID == group.order && !info.Skip) {
                group.IsEmpty = false;
                break;
            }
        }
    }
}

// Counts groups of formatType not marked empty, so MarkEmptyGroups must run first for current
// counts.
int CountVisibleGroups(const TGroupList& groups, int formatType) {
    int count = 0;
    for (const TGroupFormat& group : groups)
        if (group.FormatType == formatType && !group.IsEmpty) ++count;
    return count;
}
