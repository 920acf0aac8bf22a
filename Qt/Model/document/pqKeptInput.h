#pragma once
// What a loaded job keeps of its input file, so that saving writes the same
// job: the file as read, and what the writer wrote for the job right after
// loading. At saving, `merge` compares the writer's new tree with the one of
// loading: what the user left alone is written as read (the text of every
// value, codes the dialogs have no choice for, the order of the file);
// elements and attributes that the writer never wrote (sections and bodies
// the workbench does not model, attributes its dialogs do not know) are kept
// in their place; what the writer added at loading and the user did not
// change is left out, so the solver's own defaults still apply; what the user
// changed, added or removed is written as the dialogs say.
#include "lathwerk_export.h"

#include <memory>

class LathwerkXmlElement;

class LATHWERK_EXPORT pqKeptInput
{
public:
    pqKeptInput(std::unique_ptr<LathwerkXmlElement> asRead, std::unique_ptr<LathwerkXmlElement> asLoaded);
    ~pqKeptInput();

    const LathwerkXmlElement* asRead() const { return m_asRead.get(); }
    const LathwerkXmlElement* asLoaded() const { return m_asLoaded.get(); }

    // The tree to write for the writer's tree of now.
    std::unique_ptr<LathwerkXmlElement> merge(const LathwerkXmlElement& now) const;

    // The same for any three trees: read (the file), loaded (the writer at
    // loading) and now (the writer at saving).
    static std::unique_ptr<LathwerkXmlElement> merge(const LathwerkXmlElement& read, const LathwerkXmlElement& loaded,
                                                     const LathwerkXmlElement& now);

private:
    std::unique_ptr<LathwerkXmlElement> m_asRead;
    std::unique_ptr<LathwerkXmlElement> m_asLoaded;
};
