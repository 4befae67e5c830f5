#pragma once

#include "platform/Object.h"

#include <algorithm>
#include <vector>

// The thin document/view layer: a document tells its views what changed with a hint number and
// an optional hint object; a template keeps the open documents of one kind. Neither owns the
// other's objects: views and documents register and unregister themselves.
namespace platform {

class CDocument;

class CView {
public:
    virtual ~CView();
    CDocument* GetDocument() const { return m_document; }
    // Called for every change the document announces; `sender` is the view that caused it.
    virtual void OnUpdate(CView* sender, long hint, CObject* hintObject) = 0;

private:
    friend class CDocument;
    CDocument* m_document = nullptr;
};

class CDocument : public CObject {
public:
    ~CDocument() override;

    void AddView(CView* view);
    void RemoveView(CView* view);
    const std::vector<CView*>& GetViews() const { return m_views; }
    // Every view but the sender gets OnUpdate.
    void UpdateAllViews(CView* sender, long hint = 0, CObject* hintObject = nullptr);

    bool IsModified() const { return m_modified; }
    void SetModifiedFlag(bool modified = true) { m_modified = modified; }

private:
    std::vector<CView*> m_views;
    bool m_modified = false;
};

class CDocTemplate {
public:
    void AddDocument(CDocument* document);
    void RemoveDocument(CDocument* document);
    const std::vector<CDocument*>& GetDocuments() const { return m_documents; }

private:
    std::vector<CDocument*> m_documents;
};

} // namespace platform
