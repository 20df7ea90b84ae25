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
class ReceiverImplBase;

// The subject's side: receivers are told in the order they subscribed.
template <class R, class P>
class ObserverImplBase {
public:
    virtual ~ObserverImplBase() = default;
    virtual void Subscribe(ReceiverImplBase<R, P>* receiver) = 0;
    virtual void Unsubscribe(ReceiverImplBase<R, P>* receiver) = 0;
    virtual void SendToAll(P param) = 0;
    virtual void AskAll(P param) = 0;
};

// The receiver's side: it remembers its subjects so that it can leave them all.
template <class R, class P>
class ReceiverImplBase {
public:
    virtual ~ReceiverImplBase() = default;
    virtual void OnSubscribed(ObserverImplBase<R, P>* subject) = 0;
    virtual void UnsubscribeAll() = 0;
    virtual bool Receive(P param) = 0;
    virtual bool Answer(P param, ObserverImplBase<R, P>* subject) = 0;
};

template <class R, class P>
class ReceiverImpl : public ReceiverImplBase<R, P> {
public:
    ~ReceiverImpl() override { UnsubscribeAll(); }
    void OnSubscribed(ObserverImplBase<R, P>* subject) override { m_subjects[m_nextKey++] = subject; }
    void UnsubscribeAll() override {
        const auto subjects = m_subjects;
        m_subjects.clear();
        for (const auto& [key, subject] : subjects) subject->Unsubscribe(this);
    }
    bool Receive(P) override { return false; }
    bool Answer(P, ObserverImplBase<R, P>*) override { return false; }

private:
    std::map<int, ObserverImplBase<R, P>*> m_subjects;
    int m_nextKey = 0;
};

template <class R, class P>
class ObserverImpl : public ObserverImplBase<R, P> {
public:
    void Subscribe(ReceiverImplBase<R, P>* receiver) override {
        if (!receiver) return;
        m_receivers[m_nextKey++] = receiver;
        receiver->OnSubscribed(this);
    }
    void Unsubscribe(ReceiverImplBase<R, P>* receiver) override {
        if (!receiver) return;
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
            if (it->second == receiver) {
                m_receivers.erase(it);
                return;
            }
        }
    }
    void SendToAll(P param) override {
        // A copy: a receiver may unsubscribe while it is told.
        const auto receivers = m_receivers;
        for (const auto& [key, receiver] : receivers) receiver->Receive(param);
    }
    void AskAll(P param) override {
        const auto receivers = m_receivers;
        for (const auto& [key, receiver] : receivers) receiver->Answer(param, this);
    }
    size_t ReceiverCount() const { return m_receivers.size(); }

private:
    std::map<int, ReceiverImplBase<R, P>*> m_receivers;
    int m_nextKey = 0;
};

// The one subject of the process, made on first use and never deleted.
ObserverImpl<int, SkinChangedParam>& GetSkinObserver();
