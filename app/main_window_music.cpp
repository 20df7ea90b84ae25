// The audio-capture program's link: its spectrum as band levels for the music lighting of the
// selected keyboard and mouse, its extra values, and the commands it gets when Corvun ends;
// and the music lighting's colours of the current page, from its lighting panel.
#include <algorithm>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "app/main_window.h"
#include "catalogue/catalogue_tables.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "core/text_util.h"
#include "panels/light_control.h"
#include "panels/light_panel_calls.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

namespace {

// The audio-capture program's window.
constexpr const wchar_t* kAudioCaptureClass = L"TolvAudioRecord";
constexpr const wchar_t* kAudioCaptureTitle = L"TolvAUDIORECORD";
constexpr tolv::WParam kAudioCaptureCommands[] = {2, 4, 5};
// The level limit handed with the bands, and the frames between two feeds.
constexpr int kAudioLevelLimit = 500;
constexpr int kFramesPerFeed = 2;
constexpr int kHelperValueCount = 6;

// Counted per process, as the feeds are.
int g_keyboardFrames = 0;
int g_mouseFrames = 0;

// One averaging step of a band: (band + four differences) / 4, in 64 bits and kept within
// what the pages read as a signed level.
uint32_t Average(uint32_t band, const uint64_t* d) {
    const uint64_t sum = band + d[0] + d[1] + d[2] + d[3];
    return static_cast<uint32_t>(std::min<uint64_t>(sum / 4, std::numeric_limits<int32_t>::max()));
}

CQuandrelUSBDevice* PageAt(const std::vector<CQuandrelUSBDevice*>& pages, int index) {
    if (index < 0) index = 0;
    return static_cast<size_t>(index) < pages.size() ? pages[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

void CMainWnd::ProcessAudioSpectrum() {
    ++g_keyboardFrames;
    ++g_mouseFrames;
    // The spectrum comes from another program: differences in 64 bits, so no value overflows.
    std::array<uint64_t, AUDIO_SPECTRUM_BYTES / 4> d{};
    for (size_t i = 0; i < d.size(); ++i) {
        d[i] = static_cast<uint64_t>(std::llabs(static_cast<int64_t>(m_spectrum[i]) - m_previousSpectrum[i]));
    }
    m_previousSpectrum = m_spectrum;
    if (!m_slotTables) return;
    for (size_t row = 0; row < m_slotTables->SlotCount(); ++row) {
        const int kind = m_slotTables->Slot(row).DeviceKind;
        if (kind == DEVICE_KIND_KEYBOARD || kind == DEVICE_KIND_KEYBOARD_RECEIVER) {
            for (size_t b = 0; b < m_keyboardBands.size(); ++b) m_keyboardBands[b] = Average(m_keyboardBands[b], &d[5 * b]);
            if (g_keyboardFrames > kFramesPerFeed) {
                std::array<int, 25> levels{};
                std::copy(m_keyboardBands.begin(), m_keyboardBands.end(), levels.begin());
                if (CQuandrelUSBDevice* page = PageAt(m_keyboardPages, m_nKeyboardSelectItem)) {
                    page->FeedAudioSpectrum(levels.data(), kAudioLevelLimit);
                }
                g_keyboardFrames = 0;
            }
        } else if (kind == DEVICE_KIND_MOUSE || kind == DEVICE_KIND_MOUSE_RECEIVER) {
            for (size_t b = 0; b < m_mouseBands.size(); ++b) m_mouseBands[b] = Average(m_mouseBands[b], &d[5 * b]);
            if (g_mouseFrames > kFramesPerFeed) {
                std::array<int, 10> levels{};
                std::copy(m_mouseBands.begin(), m_mouseBands.end(), levels.begin());
                // The mouse reads nine values, bands 1 to 9.
                if (CQuandrelUSBDevice* page = PageAt(m_mousePages, m_nMouseSelectItem)) {
                    page->FeedAudioSpectrum(levels.data() + 1, kAudioLevelLimit);
                }
                g_mouseFrames = 0;
            }
        }
    }
}

void CMainWnd::ForwardAudioHelperValues() {
    // A short payload left zeros after its end (CopyDataPayload): six values are always there.
    std::array<int, kHelperValueCount> values{};
    std::copy_n(m_extraValues.begin(), kHelperValueCount, values.begin());
    if (CQuandrelUSBDevice* page = PageAt(m_keyboardPages, m_nKeyboardSelectItem)) {
        page->FeedHelperValues(values.data(), kHelperValueCount);
    }
}

void CMainWnd::CloseAudioCapture() {
    m_hAudioCapture = tolv::FindWindow(std::wstring_view(kAudioCaptureClass), std::wstring_view(kAudioCaptureTitle));
    const uint32_t command = RegisteredIds().WM_AUDIO_HELPER_CMD_MSG;
    if (m_hAudioCapture == tolv::kNullHwnd || command == 0) return;
    // The program is another process: a hung one must not hold Corvun's end.
    for (tolv::WParam c : kAudioCaptureCommands) {
        tolv::LResult result = 0;
        tolv::SendMessageTimeout(m_hAudioCapture, command, c, 0, tolv::SMTO_BLOCK, 1500, &result);
    }
}

// ---- The music lighting's colours ----

namespace {

// Which colour of the record the panel's colour controls edit.
bool EditsForeground(const AudioLightInfo& r) { return r.colorType == 1; }

// A colour into the colour being edited; a foreground colour of its own ends the colourful one.
void PutAudioColour(AudioLightInfo& r, tolv::ui::DWORD argb) {
    const uint8_t red = uint8_t(argb >> 16), green = uint8_t(argb >> 8), blue = uint8_t(argb);
    if (EditsForeground(r)) {
        r.fgRed = red, r.fgGreen = green, r.fgBlue = blue;
        r.sevenColor = 0;
    } else {
        r.bkRed = red, r.bkGreen = green, r.bkBlue = blue;
    }
}

// The common ending: the record stored in the page (and shown), the profile saved, the page's
// state rebuilt from the profile.
void StoreAudioLight(CQuandrelUSBDevice& page, const AudioLightInfo& record) {
    const auto words = record.ToWords();
    page.SetAudioLightInfo(words[0], words[1], record.colorType);
    if (!page.SaveProfile()) WriteLog("music light not saved, model " + std::to_string(page.GetModelIndex()));
    page.LoadProfileState();
}

// The text of an audio colour edit as a byte: empty or negative 0, above 255 255.
uint8_t AudioEditValue(const tolv::ui::CDuiString& text) {
    return static_cast<uint8_t>(std::clamp(ParseLeadingInt(text), 0, 255));
}

}  // namespace

void CMainWnd::ApplyAudioLightFromPanel() {
    if (CQuandrelUSBDevice* page = GetCurrentDevice()) StoreAudioLight(*page, page->GetAudioLightInfo(1));
}

void CMainWnd::RefreshAudioLight() {
    if (CQuandrelUSBDevice* page = GetCurrentDevice()) StoreAudioLight(*page, page->GetAudioLightInfo(0));
}

void CMainWnd::ApplyAudioPaletteColour(tolv::ui::TNotifyUI&) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    if (!panel) return;
    AudioLightInfo record = page->GetAudioLightInfo(1);
    const tolv::ui::DWORD colour = panel->GetAudioPaletteColor();
    const uint8_t red = uint8_t(colour >> 16), green = uint8_t(colour >> 8), blue = uint8_t(colour);
    if (EditsForeground(record)) {
        // The colourful flag goes only when the palette gave another foreground colour.
        if (record.fgRed != red || record.fgGreen != green || record.fgBlue != blue) PutAudioColour(record, colour);
    } else {
        PutAudioColour(record, colour);
    }
    StoreAudioLight(*page, record);
}

void CMainWnd::ApplyAudioChannelEdit(int channel) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    if (!panel || channel < 0 || channel > 2) return;
    // A panel without its three edits is logged and left alone.
    const std::optional<tolv::ui::CDuiString> text = ReadLightAudioColor(*panel, channel);
    if (!text) return;
    const uint8_t value = AudioEditValue(*text);
    AudioLightInfo record = page->GetAudioLightInfo(0);
    if (EditsForeground(record)) {
        (channel == 0 ? record.fgRed : channel == 1 ? record.fgGreen : record.fgBlue) = value;
        record.sevenColor = 0;
    } else {
        (channel == 0 ? record.bkRed : channel == 1 ? record.bkGreen : record.bkBlue) = value;
    }
    StoreAudioLight(*page, record);
}

void CMainWnd::ApplyAudioOptionColour(int n) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CLightControlUI* panel = page ? page->GetLightControlItem() : nullptr;
    if (!panel) return;
    const tolv::ui::DWORD colour = panel->GetAudioOptionColor(n);
    AudioLightInfo record = page->GetAudioLightInfo(1);
    PutAudioColour(record, colour);
    StoreAudioLight(*page, record);
}

void CMainWnd::ClearAudioBackground() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    AudioLightInfo record = page->GetAudioLightInfo(1);
    record.bkRed = record.bkGreen = record.bkBlue = 0;
    StoreAudioLight(*page, record);
}
