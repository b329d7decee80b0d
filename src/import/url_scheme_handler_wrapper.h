// Hands a scheme's requests on to another handler that it does not keep alive; once that handler
// is gone, requests are dropped.
#pragma once

#include "import/web_scheme_task.h"

#include <memory>

class WKURLSchemeHandlerWrapper : public WebSchemeHandler {
public:
    explicit WKURLSchemeHandlerWrapper(std::weak_ptr<WebSchemeHandler> delegate)
        : m_delegate(std::move(delegate))
    {
    }

    void start(const std::shared_ptr<WebSchemeTask>& task) override
    {
        if (const auto delegate = m_delegate.lock())
            delegate->start(task);
    }
    void stop(const std::shared_ptr<WebSchemeTask>& task) override
    {
        if (const auto delegate = m_delegate.lock())
            delegate->stop(task);
    }

private:
    std::weak_ptr<WebSchemeHandler> m_delegate;
};
