/*
 * Keeps a two-way link between a document and its views: the document lists its views and each
 * view points back. Every add, remove and destructor updates both sides, so neither keeps a
 * pointer to the other once the link is gone. A template lists documents, each at most once, and
 * owns none of them.
 */
#include "platform/DocTemplate.h"

namespace platform {

CView::~CView() {
    if (m_document != nullptr)
        m_document->RemoveView(this);
}

CDocument::~CDocument() {
    for (CView* view : m_views)
        view->m_document = nullptr;
}

void CDocument::AddView(CView* view) {
    if (view->m_document == this)
        return;
    if (view->m_document != nullptr)
        view->m_document->RemoveView(view);
    m_views.push_back(view);
    view->m_document = this;
}

void CDocument::RemoveView(CView* view) {
    auto it = std::find(m_views.begin(), m_views.end(), view);
    if (it == m_views.end())
        return;
    m_views.erase(it);
    view->m_document = nullptr;
}

void CDocument::UpdateAllViews(CView* sender, long hint, CObject* hintObject) {
    // A view may close itself while it updates: walk a copy.
    const std::vector<CView*> views = m_views;
    // A view removed during an earlier OnUpdate is skipped by the membership check, and one added
    // during the walk is not called. A null sender reaches every view.
    for (CView* view : views)
        if (view != sender && std::find(m_views.begin(), m_views.end(), view) != m_views.end())
            view->OnUpdate(sender, hint, hintObject);
}

void CDocTemplate::AddDocument(CDocument* document) {
    if (std::find(m_documents.begin(), m_documents.end(), document) == m_documents.end())
        m_documents.push_back(document);
}

void CDocTemplate::RemoveDocument(CDocument* document) {
    m_documents.erase(std::remove(m_documents.begin(), m_documents.end(), document),
                      m_documents.end());
}

} // namespace platform
