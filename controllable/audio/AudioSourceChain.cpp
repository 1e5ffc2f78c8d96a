/*
 * Runs audio through a source provider and then a list of stages, each attached to the one before
 * it, so a block pulled from the last stage's audio source passes through all of them in place on
 * the caller's buffer. getNextAudioBlock asks the event queue for the next due event, renders up
 * to it, fires it, and moves the queue's timeline on by each sub-block it renders. The targets
 * list gathers the controllables of the provider, of the stages and of an optional
 * PositionableProxy. The proxy seeks the target to its "nextReadPosition" before each block and
 * writes the target's position back after it. Set the source provider before adding stages, or the
 * first stage is attached with no upstream.
 */
#include "controllable/audio/AudioSourceChain.h"

#include "controllable/audio/AudioSourceProviderAdapter.h"
#include "controllable/lib/ForwardingIntParameterValue.h"
#include "controllable/lib/ParameterTypes.h"
#include "controllable/lib/RelaxedAccess.h"

namespace vynControllableAudio
{

AudioSourceChain::AudioSourceChain(vynControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline)
    : eventQueue(new AudioEventQueue(timeline)),
      controllable(new vynControllableLib::DispatchingControllable(this, strategy))
{
}

// Stages are detached before any member is released, so none still refers to this chain while it
// goes.
AudioSourceChain::~AudioSourceChain()
{
    for (auto* stage : stages)
        stage->clearInput(this);

    // The source provider may outlive the chain; it must not call back into it.
    if (sourceProvider != nullptr)
        sourceProvider->attach(nullptr, nullptr);

    // The members are released here in a fixed order, the provider first and the event queue last,
    // not in the reverse of their declaration order.
    sourceProvider = nullptr;
    stages.clear();
    targets.clear();
    positionableProxy = nullptr;
    controllable = nullptr;
    eventQueue = nullptr;
}

//==============================================================================
void AudioSourceChain::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    if (sourceProvider != nullptr)
        if (auto* source = sourceProvider->getAudioSource())
            source->prepareToPlay(samplesPerBlockExpected, sampleRate);

    // Each stage is prepared, not just the last one, because each stage pulls audio from the stage
    // or provider before it.
    for (auto* stage : stages)
        if (auto* source = stage->getAudioSource())
            source->prepareToPlay(samplesPerBlockExpected, sampleRate);
}

void AudioSourceChain::releaseResources()
{
    if (sourceProvider != nullptr)
        if (auto* source = sourceProvider->getAudioSource())
            source->releaseResources();

    for (auto* stage : stages)
        if (auto* source = stage->getAudioSource())
            source->releaseResources();
}

void AudioSourceChain::getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (sourceProvider == nullptr)
        return;
    auto* first = sourceProvider->getAudioSource();
    if (first == nullptr)
        return;
    // Only the last stage is called; it pulls through the stages before it. With no stages, the
    // provider's source renders straight into the buffer.
    auto* output = stages.isEmpty() ? first : stages.getLast()->getAudioSource();
    if (output == nullptr)
        return;

    // A copy, so the caller's channel info is never moved when the block is split.
    juce::AudioSourceChannelInfo block(bufferToFill.buffer, bufferToFill.startSample, bufferToFill.numSamples);
    int remaining = block.numSamples;
    // An empty block renders nothing, fires no event and leaves the clock where it is.
    if (remaining <= 0)
        return;

    AudioEvent::Ptr event;
    int offset = -1;
    for (;;)
    {
        // The event just fired is passed back to the queue, and the offset is compared with what
        // is left of the block. Example: a 512-sample block with an event due at 100 renders 100
        // samples, fires the event, then renders the remaining 412 once no other event falls due.
        event = eventQueue->getNextDueEvent(&offset, event.get());

        // An event due exactly at the end of the block, or later, is not fired in this block.
        if (event == nullptr || offset >= remaining)
        {
            renderSubBlock(output, block, remaining);
            break;
        }

        // An offset of zero or less fires the event before anything more is rendered, so events
        // due at the same sample all fire back to back.
        if (offset > 0)
        {
            renderSubBlock(output, block, offset);
            block.startSample += offset;
            block.numSamples -= offset;
            remaining -= offset;
        }

        handleEvent(event, output);
    }
}

void AudioSourceChain::renderSubBlock(juce::AudioSource* output, const juce::AudioSourceChannelInfo& block,
                                      int numSamples)
{
    const juce::AudioSourceChannelInfo part(block.buffer, block.startSample, numSamples);
    output->getNextAudioBlock(part);
    // The clock moves on only after the audio is rendered, so an event's offset counts from the
    // first sample not yet rendered.
    eventQueue->getTimeline()->advance(numSamples);
    samplesRendered(numSamples);
}

void AudioSourceChain::handleEvent(AudioEvent::Ptr event, juce::AudioSource*)
{
    event->fire();
}

//==============================================================================
void AudioSourceChain::makePositionable()
{
    vynControllableAPI::Parameter::Ptr length;
    // The proxy needs both something to position and the provider's Int "totalLength". Without
    // either, any proxy already in place is kept.
    if (findPositionableTarget(length) == nullptr || length == nullptr)
        return;

    // A proxy made earlier is taken out of the targets, so only one proxy is ever listed.
    if (positionableProxy != nullptr)
        targets.removeObject(positionableProxy.get());
    positionableProxy = new PositionableProxy(this);
    targets.add(positionableProxy.get());
}

void AudioSourceChain::setSourceProvider(AudioSourceProvider* provider)
{
    jassert(provider != nullptr);
    if (provider == nullptr)
        return;

    sourceProvider = provider;
    // The provider gets no upstream; it is the head of the chain.
    provider->attach(this, nullptr);
    if (provider->hasControllable())
        if (auto* own = provider->getControllable())
            targets.add(own);
}

void AudioSourceChain::setSource(juce::AudioSource* source, bool deleteSource)
{
    // The local pointer counts the new adapter until setSourceProvider has counted it in
    // sourceProvider. The chain then owns it.
    const AudioSourceProvider::Ptr adapter(new AudioSourceProviderAdapter(source, deleteSource));
    setSourceProvider(adapter.get());
}

void AudioSourceChain::addProvider(ChainableAudioSourceProvider* stage)
{
    if (stage == nullptr)
        return;

    // This holds a count for the whole call, so a stage passed fresh from new is already counted
    // when attach sees it.
    const ChainableAudioSourceProvider::Ptr keep(stage);
    // The new stage is fed by the current last stage. If there are no stages and no source
    // provider, its upstream is null.
    AudioSourceProvider* upstream = stages.isEmpty() ? sourceProvider.get() : stages.getLast().get();
    stage->attach(this, upstream);
    stages.add(stage);
    if (stage->hasControllable())
        if (auto* own = stage->getControllable())
            targets.add(own);
}

void AudioSourceChain::addSource(juce::AudioSource* source, bool deleteSource)
{
    const ChainableAudioSourceProvider::Ptr adapter(new ChainableAudioSourceProviderAdapter(source, deleteSource));
    addProvider(adapter.get());
}

void AudioSourceChain::reset(vynControllableLib::ForwardingStrategy* strategy, AudioEventTimeline* timeline)
{
    eventQueue = new AudioEventQueue(timeline);
    // The old queue and the old controllable are released. The targets and the stages stay as they
    // are.
    controllable = new vynControllableLib::DispatchingControllable(this, strategy);
}

//==============================================================================
juce::AudioSource* AudioSourceChain::getAudioSource()
{
    if (positionableProxy != nullptr)
        return positionableProxy.get();
    return this;
}

bool AudioSourceChain::isPositionable()
{
    // Only the source provider is asked, never the stages.
    return sourceProvider != nullptr && sourceProvider->isPositionable();
}

juce::PositionableAudioSource* AudioSourceChain::getPositionableSource()
{
    return positionableProxy.get();
}

juce::PositionableAudioSource* AudioSourceChain::getSourcePositionable()
{
    return sourceProvider != nullptr ? sourceProvider->getPositionableSource() : nullptr;
}

void AudioSourceChain::providerChanged(AudioSourceProvider* provider)
{
    int start = 0;
    AudioSourceProvider* upstream = sourceProvider.get();
    // Given stages A, B and C with provider B, only C is told, with B as its input. Given a
    // provider that is not one of the stages, A is told with the source provider as input, then B
    // with A, then C with B.
    if (auto* stage = dynamic_cast<ChainableAudioSourceProvider*>(provider))
    {
        const int index = stages.indexOf(stage);
        if (index >= 0)
        {
            start = index + 1;
            upstream = stage;
        }
    }

    for (int i = start; i < stages.size(); ++i)
    {
        auto* stage = stages.getObjectPointerUnchecked(i);
        stage->inputChanged(this, upstream, upstream);
        upstream = stage;
    }
}

juce::PositionableAudioSource* AudioSourceChain::findPositionableTarget(vynControllableAPI::Parameter::Ptr& length)
{
    length = nullptr;
    if (sourceProvider == nullptr)
        return nullptr;

    // A positionable stage overrides the provider's source, and the last such stage wins. The
    // length parameter is always taken from the source provider.
    auto* found = sourceProvider->getPositionableSource();
    if (sourceProvider->hasControllable())
        if (auto* own = sourceProvider->getControllable())
            if (auto* parameter = own->getParameter("totalLength"))
                if (auto* type = parameter->getType(); type != nullptr && type->isInt())
                    length = parameter;

    for (int i = stages.size(); --i >= 0;)
    {
        auto* stage = stages.getObjectPointerUnchecked(i);
        if (stage->isPositionable())
        {
            found = stage->getPositionableSource();
            break;
        }
    }
    return found;
}

//==============================================================================
AudioSourceChain::PositionableProxy::PositionableProxy(AudioSourceChain* owner)
    : chain(owner),
      nextReadPosition(vynControllableLib::intType->createParameter("nextReadPosition")),
      totalLength(vynControllableLib::intType->createParameter("totalLength"))
{
    target = chain->findPositionableTarget(sourceLength);
    if (sourceLength != nullptr)
        sourceLength->addListener(this, true);

    nextReadPosition.value.set(0);
    nextReadPosition.minValue.set(0);
    // The maximum of the position forwards to the value of "totalLength", so the range of the
    // position follows the length.
    nextReadPosition.maxValue.replace(new vynControllableLib::ForwardingIntParameterValue(
        nextReadPosition.def, totalLength.value.getParameterValue()));
    addParameter(nextReadPosition.def, true);

    // The length is narrowed to int, as both parameters are Int.
    totalLength.value.set(target != nullptr ? static_cast<int>(target->getTotalLength()) : 0);
    addParameter(totalLength.def, true);
}

AudioSourceChain::PositionableProxy::~PositionableProxy()
{
    if (sourceLength != nullptr)
        sourceLength->removeListener(this, true);

    // The parameters go from the last to the first, and the maximum of
    // "nextReadPosition" listens to "totalLength": let the position go first.
    parameters.swap(parameters.indexOf(nextReadPosition.def), parameters.size() - 1);
}

void AudioSourceChain::PositionableProxy::prepareToPlay(int samplesPerBlockExpected, double sampleRate)
{
    // The chain is prepared first, so the length and position read afterwards are those of the
    // prepared target.
    chain->prepareToPlay(samplesPerBlockExpected, sampleRate);
    if (target == nullptr)
        return;
    totalLength.value.set(static_cast<int>(target->getTotalLength()));
    nextReadPosition.value.set(static_cast<int>(target->getNextReadPosition()));
}

void AudioSourceChain::PositionableProxy::releaseResources()
{
    chain->releaseResources();
}

void AudioSourceChain::PositionableProxy::getNextAudioBlock(const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (target != nullptr)
        if (auto* stored = nextReadPosition.rawValue())
        {
            // A value written to "nextReadPosition" since the last block seeks the target before
            // rendering. Example: with the target at 1024 and 48000 written, the target jumps to
            // 48000, and after a 512-sample block 48512 is published.
            const int wanted = vynControllableLib::relaxedLoad(*stored);
            if (static_cast<int>(target->getNextReadPosition()) != wanted)
                target->setNextReadPosition(wanted);
        }

    chain->getNextAudioBlock(bufferToFill);
    publishPosition();
}

void AudioSourceChain::PositionableProxy::setNextReadPosition(juce::int64 newPosition)
{
    if (target == nullptr)
        return;
    target->setNextReadPosition(newPosition);
    // Publishing here matters: if the parameter kept the old position, the next block would seek
    // the target back to it.
    publishPosition();
}

void AudioSourceChain::PositionableProxy::publishPosition()
{
    if (target == nullptr)
        return;
    if (auto* stored = nextReadPosition.rawValue())
    {
        vynControllableLib::relaxedStore(*stored, static_cast<int>(target->getNextReadPosition()));
        nextReadPosition.def->notifyChange(1, false);
    }
}

juce::int64 AudioSourceChain::PositionableProxy::getNextReadPosition() const
{
    return target != nullptr ? target->getNextReadPosition() : 0;
}

juce::int64 AudioSourceChain::PositionableProxy::getTotalLength() const
{
    return target != nullptr ? target->getTotalLength() : 0;
}

bool AudioSourceChain::PositionableProxy::isLooping() const
{
    return target != nullptr && target->isLooping();
}

void AudioSourceChain::PositionableProxy::setLooping(bool shouldLoop)
{
    if (target != nullptr)
        target->setLooping(shouldLoop);
}

void AudioSourceChain::PositionableProxy::parameterChanged(vynControllableAPI::Parameter::Ptr parameter)
{
    // Only the source provider's "totalLength" is followed. The new length is read from the
    // target, not from the parameter.
    if (parameter.get() != sourceLength.get() || target == nullptr)
        return;
    if (auto* stored = totalLength.rawValue())
    {
        vynControllableLib::relaxedStore(*stored, static_cast<int>(target->getTotalLength()));
        totalLength.def->notifyChange(1, false);
    }
}

} // namespace vynControllableAudio
