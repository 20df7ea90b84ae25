#pragma once
// Small controls that skins can place on any page: the ring progress, the strip of audio level
// bars, the pie and pillar chart, and the host that keeps a window in step with a control.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/ui/controls.h"

// A progress bar drawn as a ring 10 pixels wide on a white disc, swept clockwise from the
// bottom. The sweep is value / (max - min) of the circle, the value taken as it is (not less
// the minimum); a range that is not positive sweeps nothing, and the sweep stays in 0-360.
class CCircleProgressUI : public tolv::ui::CProgressUI {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CCircleProgressUI; }
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    // Whole degrees of the fore colour's pie.
    int GetSweep() const;
    void PaintBkColor(tolv::ui::IRenderEngine& render) override;
    void PaintForeColor(tolv::ui::IRenderEngine& render) override;
    void PaintForeImage(tolv::ui::IRenderEngine& render) override;
};

// A strip of one-pixel black bars two pixels apart on white, one per sample from the left
// for as many as fit; a sample of 8192 is full height.
class CAudioRecordUI : public tolv::ui::CLabelUI {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CAudioRecordUI; }
    static constexpr int kSampleCount = 500;
    static constexpr int kFullScale = 8192;

    CAudioRecordUI();
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    int32_t GetSample(int index) const;
    // Out-of-range indexes are ignored; levels beyond the scale are drawn at its end.
    void SetSample(int index, int32_t level);
    // How many bars a width holds.
    static int BarCount(int width);
    void PaintBkColor(tolv::ui::IRenderEngine& render) override;
    void PaintForeImage(tolv::ui::IRenderEngine& render) override;

private:
    std::array<int32_t, kSampleCount> m_samples{};
};

// A chart of (text, value) items as a pie with a legend ("view" "pie") or as pillars over a
// shadow image ("histpgram").
class CChartViewUI : public tolv::ui::CControlUI {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CChartViewUI; }
    enum View : int32_t { kPie = 0, kHistogram = 1 };
    struct Item {
        tolv::ui::CDuiString text;
        double value = 0;
    };

    // Every attribute goes to the control first; then, by exact name, "view", "shadowimage",
    // "shadowimageheight", "pillarimage", "pillarimagewidth", "showhtml", "showtext", "font".
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    bool DoPaint(tolv::ui::IRenderEngine& render, const tolv::ui::RECT& rcPaint) override;
    virtual void DrawPie(tolv::ui::IRenderEngine& render, const tolv::ui::RECT& rcPaint);
    virtual void DrawHistogram(tolv::ui::IRenderEngine& render, const tolv::ui::RECT& rcPaint);

    void AddItem(const tolv::ui::CDuiString& text, double value);
    void RemoveAllItems();
    const std::vector<Item>& GetItems() const { return m_items; }
    int32_t GetView() const { return m_nView; }
    const tolv::ui::CDuiString& GetShadowImage() const { return m_sShadowImage; }
    int32_t GetShadowImageHeight() const { return m_nShadowImageHeight; }
    const tolv::ui::CDuiString& GetPillarImage() const { return m_sPillarImage; }
    int32_t GetPillarImageWidth() const { return m_nPillarImageWidth; }
    tolv::ui::DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(tolv::ui::DWORD color) { m_dwTextColor = color; }
    tolv::ui::DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetDisabledTextColor(tolv::ui::DWORD color) { m_dwDisabledTextColor = color; }
    bool IsShowHtml() const { return m_bShowHtml; }
    bool IsShowText() const { return m_bShowText; }
    int32_t GetFont() const { return m_iFont; }
    // Colour j of the slices and legend squares, as ARGB.
    static tolv::ui::DWORD SliceColor(size_t j);

private:
    void DrawItemText(tolv::ui::IRenderEngine& render, const tolv::ui::RECT& rc, const tolv::ui::CDuiString& text,
                      tolv::ui::UINT style);

    std::vector<Item> m_items;
    int32_t m_nView = kPie;
    tolv::ui::CDuiString m_sShadowImage;
    int32_t m_nShadowImageHeight = 0;
    tolv::ui::CDuiString m_sPillarImage;
    int32_t m_nPillarImageWidth = 0;
    tolv::ui::DWORD m_dwTextColor = 0;
    tolv::ui::DWORD m_dwDisabledTextColor = 0;
    bool m_bShowHtml = false;
    bool m_bShowText = true;
    int32_t m_iFont = -1;
};

// Keeps a hosted window at the control's place and shown while the control is. Nothing is
// hosted until a window is attached.
class CWndUI : public tolv::ui::CControlUI {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CWndUI; }
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetPos(tolv::ui::RECT rc, bool bNeedInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    // A window of the kit. child: it lies in the paint manager's window, so it is placed in
    // that window's coordinates rather than the screen's.
    void Attach(tolv::Hwnd window, bool child);
    tolv::Hwnd GetHostedWindow() const { return m_hWnd; }

private:
    void Sync();

    tolv::Hwnd m_hWnd = tolv::kNullHwnd;
    bool m_bChild = false;
};
