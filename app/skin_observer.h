#pragma once
// The process-wide subject that tells the program's windows about a new background, and the
// receiver side that the windows derive from. UI thread only.
#include <cstdint>
#include <map>

#include "platform/ui/ui_types.h"

struct SkinChangedParam {
    bool IsColour = false;        // true: a colour was chosen, else an image
    uint32_t Colour = 0;          // ARGB
    tolv::ui::CDuiString Image;   // path of the image
};

template <class R, class P>
class ObserverImpl;

template <class R, class P>
class ReceiverImpl {
public:
    virtual ~ReceiverImpl() { UnsubscribeAll(); }
    virtual void OnSubscribed(ObserverImpl<R, P>* subject) { m_subjects[m_nextKey++] = subject; }
    virtual void UnsubscribeAll();
    virtual bool Receive(P) { return false; }
    virtual bool Answer(P, ObserverImpl<R, P>*) { return false; }
private:
    std::map<int, ObserverImpl<R, P>*> m_subjects;
    int m_nextKey = 0;
};

template <class R, class P>
class ObserverImpl {
public:
    virtual ~ObserverImpl() = default;
    virtual void Subscribe(ReceiverImpl<R, P>* receiver) {
        if (!receiver) return;
        m_receivers[m_nextKey++] = receiver;
        receiver->OnSubscribed(this);
    }
    virtual void Unsubscribe(ReceiverImpl<R, P>* receiver) {
        if (!receiver) return;
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
            if (it->second == receiver) {
                m_receivers.erase(it);
                return;
            }
        }
    }
    virtual void SendToAll(P param) {
        // A copy: a receiver may unsubscribe while it is told.
        const auto receivers = m_receivers;
        for (const auto& [key, receiver] : receivers) receiver->Receive(param);
    }
    virtual void AskAll(P param) {
        const auto receivers = m_receivers;
        for (const auto& [key, receiver] : receivers) receiver->Answer(param, this);
    }
    size_t ReceiverCount() const { return m_receivers.size(); }

private:
    std::map<int, ReceiverImpl<R, P>*> m_receivers;
    int m_nextKey = 0;
};

template <class R, class P>
void ReceiverImpl<R, P>::UnsubscribeAll() {
    const auto subjects = m_subjects;
    m_subjects.clear();
    for (const auto& [key, subject] : subjects) subject->Unsubscribe(this);
}

// The one subject of the process, made on first use and never deleted.
ObserverImpl<int, SkinChangedParam>& GetSkinObserver();
