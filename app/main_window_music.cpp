// The audio-capture program's link: its spectrum as band levels for the music lighting of the
// selected keyboard and mouse, its extra values, and the commands it gets when Corvun ends.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "app/main_window.h"
#include "catalogue/catalogue_tables.h"
#include "core/quandrel_usb_device.h"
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
    const uint32_t command = RegisteredIds().audioHelperCmd;
    if (m_hAudioCapture == tolv::kNullHwnd || command == 0) return;
    // The program is another process: a hung one must not hold Corvun's end.
    for (tolv::WParam c : kAudioCaptureCommands) {
        tolv::LResult result = 0;
        tolv::SendMessageTimeout(m_hAudioCapture, command, c, 0, tolv::SMTO_BLOCK, 1500, &result);
    }
}
