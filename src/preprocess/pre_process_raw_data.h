// First frame stage: unpacks a format-10 frame into a driver buffer of
// 16-bit samples left in the session's working-buffer holder, and rewrites
// the frame record to describe it (format 6, stride = width).
#ifndef ORVEX_PRE_PROCESS_RAW_DATA_H
#define ORVEX_PRE_PROCESS_RAW_DATA_H

#include <utility>

#include "orvex/host/frame_records.h"
#include "orvex/host/session.h"
#include "orvex/util/ostra_malloc.h"

class PreProcessRawData {
public:
    explicit PreProcessRawData(Session *session) : session(session) {}
    // With a buffer kept from an earlier frame (burst mode), unpacked into
    // when it has room for this frame.
    PreProcessRawData(Session *session, Session::RawBuffer kept) : session(session), kept(std::move(kept)) {}

    // Always 0: conversion problems are logged and the frame goes on.
    int Process(camera::MetaFrame *frame, OrvexRunInfo *runInfo);

private:
    Session::RawBuffer TakeWorkingBuffer(const camera::MetaFrame &frame);
    void Unpack(camera::MetaFrame *frame, const OrvexRunInfo *runInfo, Session::RawBuffer buffer);

    Session *session;  // not owned
    Session::RawBuffer kept{nullptr, FreeAlign};
};

#endif
