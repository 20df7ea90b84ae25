#pragma once
// Kestrup's two text sets, chosen by the system's install language.
#include <cstdint>

namespace kestrup {

struct KestrupTexts {
    const wchar_t* startButton = L"";
    const wchar_t* adminButton = L"";
    const wchar_t* readyLine = L"";
    const wchar_t* inProgressLine = L"";
    const wchar_t* successLine = L"";
    const wchar_t* passwordCaption = L"";
    const wchar_t* passwordLabel = L"";
    const wchar_t* passwordEnter = L"";
    const wchar_t* passwordQuit = L"";
    const wchar_t* wrongPassword = L"";
};

inline constexpr KestrupTexts ENGLISH_TEXTS{L"Start",           L"Admin",    L"Ready to Update\n",
                                            L"In Progress...\n", L"Success\n", L"Write down Admin Password",
                                            L"Password:",        L"Enter",    L"Quit",
                                            L"Wrong Password!"};
inline constexpr KestrupTexts CHINESE_TEXTS{L"开始升级",     L"管理配置",     L"准备升级\n",
                                            L"升级中...\n",  L"升级成功\n",   L"请输入管理员密码",
                                            L"管理员密码:",  L"确定",         L"取消",
                                            L"您输入的密码不正确！"};

// The language ids whose users get the Chinese texts: Chinese (Taiwan, PRC, Hong Kong,
// Singapore, Macao).
inline bool IsChineseLanguage(uint32_t languageId) {
    return languageId == 1028 || languageId == 2052 || languageId == 3076 || languageId == 4100 || languageId == 5124;
}
inline const KestrupTexts& TextsFor(uint32_t languageId) {
    return IsChineseLanguage(languageId) ? CHINESE_TEXTS : ENGLISH_TEXTS;
}

// Where the install language is read: the REG_DWORD "InstallLanguage" of this key.
inline constexpr const wchar_t* INSTALL_LANGUAGE_KEY = L"SYSTEM\\CurrentControlSet\\Control\\Nls\\Language";
inline constexpr const wchar_t* INSTALL_LANGUAGE_VALUE = L"InstallLanguage";
inline constexpr uint32_t DEFAULT_LANGUAGE_ID = 1033;
// The install language; 1033 when the value is missing, of another type or unreadable.
uint32_t ReadInstallLanguage();

}  // namespace kestrup
