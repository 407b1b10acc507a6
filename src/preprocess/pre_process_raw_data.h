// First frame stage: unpacks a format-10 frame into a driver buffer of
// 16-bit samples left in the session's working-buffer holder, and rewrites
// the frame record to describe it (format 6, stride = width).
#ifndef ORVEX_PRE_PROCESS_RAW_DATA_H
#define ORVEX_PRE_PROCESS_RAW_DATA_H

#include "orvex/host/frame_records.h"
#include "orvex/host/session.h"

class PreProcessRawData {
public:
    explicit PreProcessRawData(Session *session) : session(session) {}

    // Always 0: conversion problems are logged and the frame goes on.
    int Process(camera::MetaFrame *frame, OrvexRunInfo *runInfo);

private:
    Session::RawBuffer TakeWorkingBuffer(const camera::MetaFrame &frame);
    void Unpack(camera::MetaFrame *frame, const OrvexRunInfo *runInfo, Session::RawBuffer buffer);

    Session *session;  // not owned
};

#endif
