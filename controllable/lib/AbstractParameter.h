#pragma once

// The part of a parameter that does not depend on where its values live:
// name, extra texts and flag, the two listener lists and the change path,
// the change strategy, the automation handle, clone and forwarding copies.
//
// Change path (notifyChange): on the message thread the immediate listeners
// and then the normal listeners are called before it returns. On any other
// thread the immediate listeners are called at once and, when the parameter
// has listeners, one entry is queued on its type for the message-thread drain,
// which calls the normal listeners later, once per queued change.

#include "controllable/api/ControllableAPI.h"
#include "controllable/lib/ParameterChangeListenerList.h"

#include <atomic>

namespace vynControllableLib
{

class AbstractParameter : public vynControllableAPI::ParameterDef
{
public:
    explicit AbstractParameter(const juce::String& parameterName);
    ~AbstractParameter() override;

    const juce::String& getName() const override { return name; }
    const juce::String& getExtraText1() const override { return extraText1; }
    const juce::String& getExtraText2() const override { return extraText2; }
    bool getFlag() const override { return flag; }

    //==============================================================================
    void addListener(vynControllableAPI::ParameterChangeListener* listener, bool immediate) override;
    void removeListener(vynControllableAPI::ParameterChangeListener* listener, bool immediate) override;
    void notifyChange(int direct, bool fromTimer) override;
    bool hasListeners() const override;
    vynControllableAPI::ChangeListenerStrategy* getChangeStrategy() const override;
    void setChangeStrategy(vynControllableAPI::ChangeListenerStrategy* strategy) override;

    // Number of registered listeners in both lists (any thread).
    int getListenerCount() const noexcept { return listenerCount.load(); }

    //==============================================================================
    vynControllableAPI::AutomationHandle* createAutomationHandle(juce::AudioProcessor* processor, int parameterIndex,
                                                                 juce::String handleName,
                                                                 vynControllableAPI::AutomationNormalizer* normalizer) override;
    void removeAutomationHandle() override;
    vynControllableAPI::AutomationHandle* getAutomationHandle() const override;

    vynControllableAPI::ParameterDef* createForwardingParameter(juce::String forwardedName,
                                                                vynControllableAPI::ParameterType* type) override;
    vynControllableAPI::ParameterDef* clone(juce::String cloneName) override;

    void setExtraText1(juce::String text) override { extraText1 = text; }
    void setExtraText2(juce::String text) override { extraText2 = text; }
    void setFlag(bool newFlag) override { flag = newFlag; }

private:
    juce::String name;
    juce::String extraText1;
    juce::String extraText2;
    bool flag = false;
    vynControllableAPI::ParameterChangeListenerList normalListeners;
    vynControllableAPI::ParameterChangeListenerList immediateListeners;
    // Changed only on a real insertion or removal, so it is 0 exactly when
    // both lists are empty; read by notifyChange on any thread.
    std::atomic<int> listenerCount{0};
    vynControllableAPI::ChangeListenerStrategy::Ptr changeStrategy;
    vynControllableAPI::AutomationHandle::Ptr automationHandle;

    JUCE_DECLARE_NON_COPYABLE(AbstractParameter)
};

} // namespace vynControllableLib
