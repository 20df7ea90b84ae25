/*
 * Turns the bytes of a HID report descriptor into one PreparsedData per top-level collection and
 * answers questions about those tables afterwards. The parser walks the items in order: global
 * items change a state that stays in force, local items gather usages for the next main item, and
 * main items open or close collections or append a field. Caps, data indices and report lengths
 * are derived after the last item, because a report's length is known only then. The first error
 * ends the parse and leaves the caller's result untouched. Bit extraction and hex text reading
 * stand apart from the parser.
 */
#include "platform/hid/report_descriptor.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>

namespace tolv::hid {
namespace {

// Item tags of the short item format, by item type.
enum class ItemType : uint8_t { Main = 0, Global = 1, Local = 2, Reserved = 3 };

// The three tag sets reuse the same numbers (0x8 is Input, Report ID or String Minimum), so a tag
// has a meaning only together with its item type. Plain enums let a uint8_t tag be switched on
// them directly.
enum MainTag : uint8_t { kInput = 0x8, kOutput = 0x9, kCollection = 0xA, kFeature = 0xB, kEndCollection = 0xC };
enum GlobalTag : uint8_t {
    kUsagePage = 0x0, kLogicalMin = 0x1, kLogicalMax = 0x2, kPhysicalMin = 0x3, kPhysicalMax = 0x4,
    kUnitExponent = 0x5, kUnit = 0x6, kReportSize = 0x7, kReportId = 0x8, kReportCount = 0x9,
    kPush = 0xA, kPop = 0xB,
};
enum LocalTag : uint8_t {
    kUsage = 0x0, kUsageMin = 0x1, kUsageMax = 0x2, kDesignatorIndex = 0x3, kDesignatorMin = 0x4,
    kDesignatorMax = 0x5, kStringIndex = 0x7, kStringMin = 0x8, kStringMax = 0x9, kDelimiter = 0xA,
};
// Must be tested before the prefix is split: read as a short item, 0xFE would be tag 0xF of the
// reserved type with two data bytes.
constexpr uint8_t kLongItemPrefix = 0xFE;

// Stays in force across main items until an item replaces a value. Push and Pop copy the whole
// struct, so a field added here is saved and restored too, as the report id is.
struct GlobalState {
    uint16_t usagePage = 0;
    int32_t logicalMin = 0, logicalMax = 0;
    int32_t physicalMin = 0, physicalMax = 0;
    uint32_t unitExponent = 0, unit = 0;
    uint32_t reportSize = 0, reportCount = 0;
    // 0 stands for no report id; the parser refuses an explicit id of 0, so the two cannot be
    // confused.
    uint8_t reportId = 0;
    // Logical and physical maxima are kept raw too: a maximum written in one byte as 0xFF
    // means 255 when the minimum is not negative.
    uint32_t logicalMaxRaw = 0, physicalMaxRaw = 0;
    // Data bytes of the item that set the maximum. Its sign is settled at the data item, so the
    // minimum may come before or after the maximum.
    uint8_t logicalMaxSize = 0, physicalMaxSize = 0;
};

// A usage as written: the page is filled in at the main item unless given in the item.
struct LocalUsage {
    bool pageGiven = false;
    uint16_t page = 0;
    uint16_t min = 0, max = 0;
    // Set for a usage written as minimum and maximum, even when both are equal; the caps repeat
    // the form as written. A single usage has min equal to max.
    bool isRange = false;
};

// Describes the next main item only: Main clears it after each main item, collections included.
struct LocalState {
    std::vector<LocalUsage> usages;
    std::optional<uint32_t> pendingMin;  // a Usage Minimum waiting for its maximum
    int delimiterDepth = 0;
    bool delimiterTaken = false;
    void Clear() { *this = LocalState{}; }
};

// The sign bit depends on the item's size: 0xFF in one byte is -1, but 0x00FF in two bytes is 255.
// Items without data carry 0, which the default case passes through.
int32_t SignExtend(uint32_t value, uint8_t size) {
    switch (size) {
        case 1: return static_cast<int8_t>(value);
        case 2: return static_cast<int16_t>(value);
        default: return static_cast<int32_t>(value);
    }
}

// Minimum 0 with 0xFF in one byte: the signed reading -1 lies below the minimum, so the raw 255 is
// taken. With minimum -127 and 0x7F the signed reading 127 stands. Four-byte values are always
// read as signed.
int32_t Maximum(int32_t min, uint32_t raw, uint8_t size) {
    const int32_t signedMax = SignExtend(raw, size);
    if (min >= 0 && signedMax < min && size < 4) return static_cast<int32_t>(raw);
    return signedMax;
}

struct CollectionBuild {
    std::shared_ptr<PreparsedData> data;
    // The last entry is the innermost open collection: the parent of the next nested one and the
    // owner of the next field.
    std::vector<uint16_t> openLinks;  // link indices of the open collections inside this one
};

// Holds the state of a single run. Run resets nothing at its start, so each descriptor needs a
// Parser of its own.
class Parser {
public:
    Parser(std::span<const uint8_t> bytes, std::string& error) : bytes_(bytes), error_(error) {}

    bool Run(ReportDescriptor& out) {
        if (bytes_.size() > kMaxDescriptorBytes) {
            return Fail("descriptor of " + std::to_string(bytes_.size()) + " bytes is above the limit of " +
                        std::to_string(kMaxDescriptorBytes));
        }
        while (pos_ < bytes_.size()) {
            if (!Item()) return false;
        }
        // The checks from here on concern the whole descriptor; their messages name the byte of
        // the last item, since itemStart_ still points there.
        if (depth_ != 0) return Fail("collection not closed at the end of the descriptor");
        if (stack_.size() != 0) return Fail("push without pop at the end of the descriptor");
        if (built_.empty()) return Fail("descriptor has no top-level collection");
        bool anyId = false, anyWithoutId = false;
        // The second half of the key is the report id, 0 for none. Data items placed before the
        // first Report ID item thus clash with later ones that have an id, and the descriptor is
        // refused.
        for (auto& [key, bits] : reportBits_) {
            (key.second ? anyId : anyWithoutId) = true;
        }
        if (anyId && anyWithoutId) return Fail("some reports have a report id and others have none");
        ReportDescriptor result;
        for (size_t i = 0; i < built_.size(); ++i) {
            CollectionBuild& c = built_[i];
            // Must come before the size check, which counts the caps that Finish builds.
            Finish(*c.data, anyId);
            if (!WithinSizeLimits(*c.data, i)) return false;
            result.collections.push_back(std::move(c.data));
        }
        // Assigned last, so a failure leaves out as the caller passed it.
        out = std::move(result);
        return true;
    }

private:
    // Returns false so that a handler can report and leave in one statement. The position is that
    // of the item's prefix byte, not of its data.
    bool Fail(const std::string& what) {
        error_ = "report descriptor byte " + std::to_string(itemStart_) + ": " + what;
        return false;
    }

    // Splits the prefix into size (bits 0-1), type (bits 2-3) and tag (bits 4-7). 0x81 is tag 8,
    // type 0, one data byte: an Input item. 0x05 is tag 0, type 1, one byte: a Usage Page.
    bool Item() {
        itemStart_ = pos_;
        const uint8_t prefix = bytes_[pos_++];
        if (prefix == kLongItemPrefix) {
            if (pos_ + 2 > bytes_.size()) return Fail("long item cut short");
            // The size byte is followed by a tag byte, which is skipped unread together with it.
            const size_t size = bytes_[pos_];
            pos_ += 2;
            if (pos_ + size > bytes_.size()) return Fail("long item cut short");
            pos_ += size;  // long items carry nothing the parser uses
            return true;
        }
        // Size code 3 means four bytes, not three.
        static constexpr uint8_t kSizes[4] = {0, 1, 2, 4};
        const uint8_t size = kSizes[prefix & 0x3];
        if (pos_ + size > bytes_.size()) return Fail("item data cut short");
        uint32_t value = 0;
        // Data is little-endian: the bytes 0x34 0x12 give 0x1234. An item without data has the
        // value 0.
        for (uint8_t i = 0; i < size; ++i) value |= static_cast<uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += size;
        const auto type = static_cast<ItemType>((prefix >> 2) & 0x3);
        const uint8_t tag = prefix >> 4;
        switch (type) {
            case ItemType::Main: return Main(tag, value);
            case ItemType::Global: return Global(tag, value, size);
            case ItemType::Local: return Local(tag, value, size);
            case ItemType::Reserved: return Fail("reserved item type");
        }
        return true;
    }

    bool Global(uint8_t tag, uint32_t value, uint8_t size) {
        switch (tag) {
            case kUsagePage:
                if (value > 0xFFFF) return Fail("usage page above 0xFFFF");
                g_.usagePage = static_cast<uint16_t>(value);
                break;
            // A minimum is signed whatever the maximum is, so it can be extended at once; the
            // maxima below are kept raw for Maximum.
            case kLogicalMin: g_.logicalMin = SignExtend(value, size); break;
            case kLogicalMax: g_.logicalMaxRaw = value; g_.logicalMaxSize = size; break;
            case kPhysicalMin: g_.physicalMin = SignExtend(value, size); break;
            case kPhysicalMax: g_.physicalMaxRaw = value; g_.physicalMaxSize = size; break;
            case kUnitExponent: g_.unitExponent = value; break;
            case kUnit: g_.unit = value; break;
            case kReportSize:
                // Refusing large sizes and counts here, before they are multiplied or narrowed,
                // keeps the later arithmetic small.
                if (value > kMaxFieldBits) {
                    return Fail("report size " + std::to_string(value) + " is above " + std::to_string(kMaxFieldBits) +
                                " bits");
                }
                g_.reportSize = value;
                break;
            case kReportId:
                if (value == 0 || value > 0xFF) return Fail("report id " + std::to_string(value) + " is not 1-255");
                g_.reportId = static_cast<uint8_t>(value);
                break;
            case kReportCount:
                if (value > kMaxReportBytes * 8) return Fail("report count " + std::to_string(value) + " is too large");
                g_.reportCount = value;
                break;
            case kPush:
                if (stack_.size() >= kMaxGlobalStack) return Fail("push nested too deeply");
                stack_.push_back(g_);
                break;
            case kPop:
                if (stack_.empty()) return Fail("pop without push");
                // Brings back every global value, the report id too; data items after the Pop
                // belong to the report that was current at the Push.
                g_ = stack_.back();
                stack_.pop_back();
                break;
            default: return Fail("unknown global item tag " + std::to_string(tag));
        }
        return true;
    }

    bool AddUsage(LocalUsage u) {
        if (l_.delimiterDepth > 0) {
            // Of a delimited set of alternative usages, the first one stands for the set.
            if (l_.delimiterTaken) return true;
            l_.delimiterTaken = true;
        }
        // Counts entries, not usages: a range of 256 usages takes one place.
        if (l_.usages.size() >= kMaxUsagesPerItem) return Fail("too many usages before one main item");
        l_.usages.push_back(u);
        return true;
    }

    bool Local(uint8_t tag, uint32_t value, uint8_t size) {
        switch (tag) {
            case kUsage: {
                LocalUsage u;
                // Four data bytes hold a page and a usage: 0x00090001 is usage 1 on page 9. In a
                // shorter item the page half is 0 and is ignored, because pageGiven is false.
                u.pageGiven = size == 4;
                u.page = static_cast<uint16_t>(value >> 16);
                u.min = u.max = static_cast<uint16_t>(value);
                return AddUsage(u);
            }
            case kUsageMin:
                if (l_.pendingMin) return Fail("usage minimum follows another usage minimum");
                l_.pendingMin = value;  // a page, when given, sits in the high half
                // The value alone cannot tell a short minimum from a four-byte one with page 0, so
                // the size is kept as well.
                pendingMinSize_ = size;
                return true;
            case kUsageMax: {
                if (!l_.pendingMin) return Fail("usage maximum without usage minimum");
                const uint32_t minValue = *l_.pendingMin;
                l_.pendingMin.reset();
                LocalUsage u;
                // One end with a page is enough for the range. If both ends carry one, the pages
                // must agree; otherwise the page comes from whichever end has it.
                u.pageGiven = size == 4 || pendingMinSize_ == 4;
                const uint16_t minPage = static_cast<uint16_t>(minValue >> 16);
                const uint16_t maxPage = static_cast<uint16_t>(value >> 16);
                if (size == 4 && pendingMinSize_ == 4 && minPage != maxPage) {
                    return Fail("usage minimum and maximum on different pages");
                }
                u.page = size == 4 ? maxPage : minPage;
                u.min = static_cast<uint16_t>(minValue);
                u.max = static_cast<uint16_t>(value);
                u.isRange = true;
                // Later code computes max - min + 1 as the width of a range and relies on max not
                // being below min.
                if (u.max < u.min) return Fail("usage maximum below usage minimum");
                return AddUsage(u);
            }
            case kDelimiter:
                if (value == 1) {
                    if (l_.delimiterDepth > 0) return Fail("nested delimiter");
                    l_.delimiterDepth = 1;
                    l_.delimiterTaken = false;
                } else if (value == 0) {
                    if (l_.delimiterDepth == 0) return Fail("delimiter close without open");
                    l_.delimiterDepth = 0;
                } else {
                    return Fail("delimiter value other than 0 or 1");
                }
                return true;
            case kDesignatorIndex: case kDesignatorMin: case kDesignatorMax:
            case kStringIndex: case kStringMin: case kStringMax:
                return true;  // designators and strings are not used
            default: return Fail("unknown local item tag " + std::to_string(tag));
        }
    }

    // The handler runs first because it still needs the gathered usages. Then unfinished local
    // items are refused, and the local state is emptied for the next main item.
    bool Main(uint8_t tag, uint32_t value) {
        bool ok = true;
        switch (tag) {
            case kCollection: ok = OpenCollection(value); break;
            case kEndCollection: ok = CloseCollection(); break;
            case kInput: ok = Data(ReportType::Input, value); break;
            case kOutput: ok = Data(ReportType::Output, value); break;
            case kFeature: ok = Data(ReportType::Feature, value); break;
            default: return Fail("unknown main item tag " + std::to_string(tag));
        }
        if (!ok) return false;
        if (l_.pendingMin) return Fail("usage minimum without usage maximum");
        if (l_.delimiterDepth) return Fail("delimiter left open");
        l_.Clear();
        return true;
    }

    std::vector<UsageSpan> ResolveUsages() const {
        std::vector<UsageSpan> spans;
        for (const LocalUsage& u : l_.usages) {
            // The page is looked up now, not when the usage was read: Usage 1, then Usage Page 9,
            // then Input gives usage 1 on page 9.
            spans.push_back({u.pageGiven ? u.page : g_.usagePage, u.min, u.max, u.isRange});
        }
        return spans;
    }

    // A collection at depth 0 starts a new PreparsedData with itself as link 0; a deeper one
    // becomes a further link of the newest PreparsedData. The limit counts links over the whole
    // descriptor.
    bool OpenCollection(uint32_t type) {
        if (totalLinks_ >= kMaxCollections) return Fail("too many collections");
        if (type > 0xFF) return Fail("collection type above 0xFF");
        ++totalLinks_;
        const std::vector<UsageSpan> usages = ResolveUsages();
        LinkCollectionNode node;
        // A collection is named by one usage: the first one given, or the lower end if that is a
        // range. With none, the node keeps its default usage.
        if (!usages.empty()) {
            node.LinkUsagePage = usages.front().page;
            node.LinkUsage = usages.front().min;
        }
        node.CollectionType = static_cast<uint8_t>(type);
        if (depth_ == 0) {
            CollectionBuild build;
            build.data = std::make_shared<PreparsedData>();
            build.data->caps.Usage = node.LinkUsage;
            build.data->caps.UsagePage = node.LinkUsagePage;
            build.data->links.push_back(node);
            build.openLinks.push_back(0);
            built_.push_back(std::move(build));
        } else {
            CollectionBuild& c = built_.back();
            node.Parent = c.openLinks.back();
            c.data->links[node.Parent].NumberOfChildren++;
            // The size before the push is the index the new node is about to get, so this line
            // must precede the push.
            c.openLinks.push_back(static_cast<uint16_t>(c.data->links.size()));
            c.data->links.push_back(node);
        }
        ++depth_;
        return true;
    }

    bool CloseCollection() {
        if (depth_ == 0) return Fail("end collection without collection");
        --depth_;
        // Only the innermost link is closed. A finished top-level collection stays in built_, and
        // depth_ back at 0 makes the next one start a new entry.
        built_.back().openLinks.pop_back();
        return true;
    }

    // Places one Input, Output or Feature item in its report and records a field unless it is
    // padding. Every report of a type and id has its own bit counter, so items of different
    // reports may be interleaved.
    bool Data(ReportType type, uint32_t flags) {
        // Multiplied in 64 bits so that the product cannot wrap before the limit is checked.
        const uint64_t bits = static_cast<uint64_t>(g_.reportSize) * g_.reportCount;
        const auto key = std::make_pair(static_cast<int>(type), g_.reportId);
        uint64_t& used = reportBits_[key];
        // One byte of the limit is set aside for the report id, also in descriptors that use no
        // ids.
        if (used + bits > (kMaxReportBytes - 1) * 8) return Fail("report is longer than " + std::to_string(kMaxReportBytes) + " bytes");
        if (depth_ == 0) return Fail("data item outside any collection");
        CollectionBuild& c = built_.back();
        // An id belongs to one top-level collection across all three report types. Id 0 is treated
        // likewise, so two collections that both have data need report ids.
        auto owner = reportOwner_.find(g_.reportId);
        if (owner == reportOwner_.end()) {
            reportOwner_[g_.reportId] = built_.size() - 1;
        } else if (owner->second != built_.size() - 1) {
            return Fail("report id " + std::to_string(g_.reportId) + " is used by two top-level collections");
        }
        auto& ids = c.data->reportIds[static_cast<int>(type)];
        // Listed before the padding test: a report made of padding alone still exists and gets a
        // length.
        if (std::find(ids.begin(), ids.end(), g_.reportId) == ids.end()) ids.push_back(g_.reportId);
        // The field starts where the report ended so far; the id byte is not counted. After an
        // 8-bit and a 4-bit item the next offset is 12.
        const uint32_t offset = static_cast<uint32_t>(used);
        used += bits;
        if (bits == 0 || (flags & kFlagConstant)) return true;  // padding takes room only
        if (++totalFields_ > kMaxFields) return Fail("too many data items");
        ReportField f;
        f.type = type;
        f.reportId = g_.reportId;
        f.bitOffset = offset;
        f.reportSize = static_cast<uint16_t>(g_.reportSize);
        f.reportCount = static_cast<uint16_t>(g_.reportCount);
        f.flags = static_cast<uint16_t>(flags & 0x1FF);
        // Array slots hold indices of pressed usages, so an array is a button field at any slot
        // size, for example 8 bits; a variable field is one only at one bit per slot.
        f.isButton = f.IsArray() || f.reportSize == 1;
        f.logicalMin = g_.logicalMin;
        f.logicalMax = Maximum(g_.logicalMin, g_.logicalMaxRaw, g_.logicalMaxSize);
        f.physicalMin = g_.physicalMin;
        f.physicalMax = Maximum(g_.physicalMin, g_.physicalMaxRaw, g_.physicalMaxSize);
        f.unit = g_.unit;
        f.unitExponent = g_.unitExponent;
        f.linkCollection = c.openLinks.back();
        f.usages = ResolveUsages();
        // A field without usages gets usage 0 on the current page, so that it still yields a cap
        // and the usages are never empty.
        if (f.usages.empty()) f.usages.push_back({g_.usagePage, 0, 0, false});
        // An array's logical range is the index range of its slots, so an inverted one leaves no
        // valid index. Variable fields are not checked.
        if (f.IsArray() && f.logicalMax < f.logicalMin) return Fail("array item with logical maximum below minimum");
        c.data->fields.push_back(std::move(f));
        return true;
    }

    // Derives caps, data indices and lengths from the fields in descriptor order. It needs the
    // final reportBits_ and therefore runs after the last item.
    void Finish(PreparsedData& d, bool usesIds) {
        d.usesReportIds = usesIds;
        // HasReport searches these lists by halving and needs them sorted.
        for (int t = 0; t < kReportTypeCount; ++t) std::sort(d.reportIds[t].begin(), d.reportIds[t].end());
        // Data indices run on separately per report type, across button and value caps alike.
        uint16_t dataIndex[kReportTypeCount] = {};
        for (const ReportField& f : d.fields) {
            const int t = static_cast<int>(f.type);
            const LinkCollectionNode& link = d.links[f.linkCollection];
            if (f.isButton) {
                for (const UsageSpan& u : f.usages) {
                    HIDP_BUTTON_CAPS cap;
                    cap.UsagePage = u.page;
                    cap.ReportID = f.reportId;
                    cap.BitField = f.flags;
                    cap.LinkCollection = f.linkCollection;
                    cap.LinkUsage = link.LinkUsage;
                    cap.LinkUsagePage = link.LinkUsagePage;
                    cap.IsRange = u.isRange;
                    cap.IsAbsolute = (f.flags & kFlagRelative) == 0;
                    cap.ReportCount = f.reportCount;
                    cap.LogicalMin = f.logicalMin;
                    cap.LogicalMax = f.logicalMax;
                    // One less than the number of usages. The range 1-8 starting at data index 0
                    // has n = 7 and takes indices 0-7; the next cap starts at 8.
                    const uint16_t n = static_cast<uint16_t>(u.max - u.min);
                    if (u.isRange) {
                        cap.Range.UsageMin = u.min;
                        cap.Range.UsageMax = u.max;
                        cap.Range.DataIndexMin = dataIndex[t];
                        cap.Range.DataIndexMax = static_cast<uint16_t>(dataIndex[t] + n);
                    } else {
                        cap.NotRange.Usage = u.min;
                        cap.NotRange.DataIndex = dataIndex[t];
                    }
                    dataIndex[t] = static_cast<uint16_t>(dataIndex[t] + n + 1);
                    d.buttonCaps[t].push_back(cap);
                }
            } else {
                // Shares the field's slots out among its usages in order. Two single usages with a
                // report count of 4 get 1 and 3 slots. Once no slot is left, the remaining usages
                // produce no cap.
                uint32_t slotsLeft = f.reportCount;
                for (size_t i = 0; i < f.usages.size() && slotsLeft > 0; ++i) {
                    const UsageSpan& u = f.usages[i];
                    const bool last = i + 1 == f.usages.size();
                    const uint32_t span = static_cast<uint32_t>(u.max - u.min) + 1;
                    const uint32_t slots = last ? slotsLeft : std::min(span, slotsLeft);
                    slotsLeft -= slots;
                    // A range wider than its slots names only the usages that have a slot; the
                    // rest are not in the report. Extra slots of the last usage repeat it.
                    const uint32_t named = std::min(span, slots);
                    HIDP_VALUE_CAPS cap;
                    cap.UsagePage = u.page;
                    cap.ReportID = f.reportId;
                    cap.BitField = f.flags;
                    cap.LinkCollection = f.linkCollection;
                    cap.LinkUsage = link.LinkUsage;
                    cap.LinkUsagePage = link.LinkUsagePage;
                    cap.IsRange = u.isRange;
                    cap.IsAbsolute = (f.flags & kFlagRelative) == 0;
                    cap.HasNull = (f.flags & kFlagNullState) != 0;
                    cap.BitSize = f.reportSize;
                    cap.ReportCount = static_cast<uint16_t>(slots);
                    cap.UnitsExp = f.unitExponent;
                    cap.Units = f.unit;
                    cap.LogicalMin = f.logicalMin;
                    cap.LogicalMax = f.logicalMax;
                    cap.PhysicalMin = f.physicalMin;
                    cap.PhysicalMax = f.physicalMax;
                    if (u.isRange) {
                        cap.Range.UsageMin = u.min;
                        // A last range 0x30-0x35 with 3 slots becomes 0x30-0x32 and takes 3 data
                        // indices. With 8 slots it keeps all 6 usages and ReportCount is 8.
                        cap.Range.UsageMax = static_cast<uint16_t>(u.min + named - 1);
                        cap.Range.DataIndexMin = dataIndex[t];
                        cap.Range.DataIndexMax = static_cast<uint16_t>(dataIndex[t] + named - 1);
                        dataIndex[t] = static_cast<uint16_t>(dataIndex[t] + named);
                    } else {
                        cap.NotRange.Usage = u.min;
                        cap.NotRange.DataIndex = dataIndex[t];
                        // A single usage takes one data index, however many slots repeat it.
                        dataIndex[t] = static_cast<uint16_t>(dataIndex[t] + 1);
                    }
                    d.valueCaps[t].push_back(cap);
                }
            }
        }
        HIDP_CAPS& caps = d.caps;
        uint16_t* lengths[kReportTypeCount] = {&caps.InputReportByteLength, &caps.OutputReportByteLength,
                                               &caps.FeatureReportByteLength};
        for (int t = 0; t < kReportTypeCount; ++t) {
            uint64_t longest = 0;
            // The longest report sets the length for its type: 12 bits round up to 2 bytes, plus
            // the id byte makes 3. That byte is counted without report ids too; a type with no
            // report has length 0.
            for (uint8_t id : d.reportIds[t]) longest = std::max(longest, reportBits_[{t, id}]);
            *lengths[t] = d.reportIds[t].empty() ? 0 : static_cast<uint16_t>(1 + (longest + 7) / 8);
        }
        caps.NumberLinkCollectionNodes = static_cast<uint16_t>(d.links.size());
        caps.NumberInputButtonCaps = static_cast<uint16_t>(d.buttonCaps[0].size());
        caps.NumberInputValueCaps = static_cast<uint16_t>(d.valueCaps[0].size());
        caps.NumberInputDataIndices = dataIndex[0];
        caps.NumberOutputButtonCaps = static_cast<uint16_t>(d.buttonCaps[1].size());
        caps.NumberOutputValueCaps = static_cast<uint16_t>(d.valueCaps[1].size());
        caps.NumberOutputDataIndices = dataIndex[1];
        caps.NumberFeatureButtonCaps = static_cast<uint16_t>(d.buttonCaps[2].size());
        caps.NumberFeatureValueCaps = static_cast<uint16_t>(d.valueCaps[2].size());
        caps.NumberFeatureDataIndices = dataIndex[2];
    }

    // What opening the collection allocates grows with caps times list lengths, which a short
    // descriptor can make huge; such a collection is refused rather than half loaded.
    bool WithinSizeLimits(const PreparsedData& d, size_t index) {
        static const char* const kNames[kReportTypeCount] = {"input", "output", "feature"};
        for (int t = 0; t < kReportTypeCount; ++t) {
            const auto type = static_cast<ReportType>(t);
            const CapabilitySizes sizes = d.Sizes(type);
            // Builds its own prefix instead of using Fail, since the limit concerns a whole
            // collection and no single item. Collections are numbered from 1 in the text.
            const std::string where =
                "report descriptor: top-level collection " + std::to_string(index + 1) + ": " + kNames[t] + " reports ";
            if (sizes.dataEntries > kMaxDataEntries) {
                error_ = where + "describe " + std::to_string(sizes.dataEntries) + " data items, above the limit of " +
                         std::to_string(kMaxDataEntries);
                return false;
            }
            if (sizes.usageListEntries > kMaxUsageListEntries) {
                error_ = where + "need usage lists of " + std::to_string(sizes.usageListEntries) +
                         " entries in all, above the limit of " + std::to_string(kMaxUsageListEntries);
                return false;
            }
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    std::string& error_;
    size_t pos_ = 0;
    size_t itemStart_ = 0;
    GlobalState g_;
    std::vector<GlobalState> stack_;
    LocalState l_;
    uint8_t pendingMinSize_ = 0;
    int depth_ = 0;
    size_t totalLinks_ = 0;
    size_t totalFields_ = 0;
    // The last entry is the top-level collection being filled or most recently closed.
    std::vector<CollectionBuild> built_;
    std::map<std::pair<int, uint8_t>, uint64_t> reportBits_;  // (report type, id) -> bits so far
    std::map<uint8_t, size_t> reportOwner_;                   // report id -> top-level collection
};

}  // namespace

// Walks the usages as one continuous list. With 1-3 followed by 7, index 2 gives 3 and index 3
// gives 7. Index 9 gives 7 again in a variable field and false in an array; on false, page and
// usage are not written.
bool ReportField::UsageAt(uint32_t index, uint16_t& page, uint16_t& usage) const {
    if (usages.empty()) return false;
    uint32_t base = 0;
    for (const UsageSpan& u : usages) {
        const uint32_t span = static_cast<uint32_t>(u.max - u.min) + 1;
        if (index < base + span) {
            page = u.page;
            usage = static_cast<uint16_t>(u.min + (index - base));
            return true;
        }
        base += span;
    }
    if (IsArray()) return false;  // an index past the usages names nothing
    const UsageSpan& lastSpan = usages.back();
    page = lastSpan.page;
    usage = lastSpan.max;
    return true;
}

uint16_t PreparsedData::ReportByteLength(ReportType type) const {
    switch (type) {
        case ReportType::Input: return caps.InputReportByteLength;
        case ReportType::Output: return caps.OutputReportByteLength;
        case ReportType::Feature: return caps.FeatureReportByteLength;
    }
    return 0;
}

uint32_t PreparsedData::MaxUsageListLength(ReportType type, uint16_t usagePage) const {
    // One report holds the fields of its own id only, so the longest list is that of the
    // report with the most slots on the page, not the sum over all reports.
    std::map<uint8_t, uint32_t> perReport;
    // The running maximum over the per-report sums: button fields of 8 and 4 slots in report 1 and
    // of 6 in report 2 give 12.
    uint32_t longest = 0;
    for (const ReportField& f : fields) {
        if (f.type != type || !f.isButton) continue;
        // Page 0 matches any page. A field with usages on several pages counts with all its slots
        // for each of them, since any slot of an array may hold a usage of that page.
        if (!std::any_of(f.usages.begin(), f.usages.end(),
                         [&](const UsageSpan& u) { return usagePage == 0 || u.page == usagePage; })) {
            continue;
        }
        longest = std::max(longest, perReport[f.reportId] += f.reportCount);
    }
    return longest;
}

// Counts from the caps, so it gives useful numbers only once Finish has filled them.
CapabilitySizes PreparsedData::Sizes(ReportType type) const {
    CapabilitySizes sizes;
    const int t = static_cast<int>(type);
    if (t >= kReportTypeCount) return sizes;
    // A button cap counts as one entry whatever its range, a value cap as one per usage: two
    // button caps and a value range of three usages make 5.
    sizes.dataEntries = buttonCaps[t].size();
    for (const HIDP_VALUE_CAPS& v : valueCaps[t]) {
        sizes.dataEntries += v.IsRange ? static_cast<uint64_t>(v.Range.UsageMax - v.Range.UsageMin) + 1 : 1;
    }
    std::map<uint16_t, uint32_t> listOfPage;
    for (const HIDP_BUTTON_CAPS& b : buttonCaps[t]) {
        // The list length depends on the page alone, so it is worked out once per page rather than
        // once per cap. Three caps on a page with a list length of 8 add 24.
        auto [at, added] = listOfPage.try_emplace(b.UsagePage, 0);
        if (added) at->second = MaxUsageListLength(type, b.UsagePage);
        sizes.usageListEntries += at->second;
    }
    return sizes;
}

bool PreparsedData::HasReport(ReportType type, uint8_t reportId) const {
    // For a descriptor without report ids the list holds id 0, so that is the id to ask for.
    const auto& ids = reportIds[static_cast<int>(type)];
    return std::binary_search(ids.begin(), ids.end(), reportId);
}

// On failure error is set and out stays unchanged; on success error is not touched.
bool ParseReportDescriptor(std::span<const uint8_t> bytes, ReportDescriptor& out, std::string& error) {
    Parser parser(bytes, error);
    return parser.Run(out);
}

// Bit 0 is the lowest bit of the first byte, and fields may cross bytes: from F0 01, offset 4 and
// size 8 give 0x1F. The result is not sign-extended.
uint32_t ExtractBits(std::span<const uint8_t> data, uint32_t bitOffset, uint16_t size) {
    uint32_t value = 0;
    for (uint16_t i = 0; i < size && i < 32; ++i) {
        const uint64_t bit = static_cast<uint64_t>(bitOffset) + i;
        // Bits past the end of the data read as 0, so a short report yields the part that is
        // there. Fields wider than 32 bits give their lowest 32.
        if (bit / 8 >= data.size()) break;
        if (data[bit / 8] & (1u << (bit % 8))) value |= 1u << i;
    }
    return value;
}

// Takes pairs of hex digits with or without separators: "05 01", "05,01" and "0501" are the same
// two bytes. A prefix such as "0x" is refused because of the x, and empty text gives no bytes and
// succeeds.
bool ParseHexBytes(std::string_view text, std::vector<uint8_t>& out) {
    std::vector<uint8_t> bytes;
    int high = -1;
    for (char ch : text) {
        if (ch == ' ' || ch == ',' || ch == '\n' || ch == '\t' || ch == '\r') {
            // A separator inside a pair is an error, so "5 01" is refused rather than read as 0x50
            // and a stray digit.
            if (high >= 0) return false;  // a lone digit
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
        const int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | digit));
            high = -1;
        }
    }
    // An odd number of digits leaves half a byte over. out is written only after this check, so
    // refused text does not change it.
    if (high >= 0) return false;
    out = std::move(bytes);
    return true;
}

}  // namespace tolv::hid
