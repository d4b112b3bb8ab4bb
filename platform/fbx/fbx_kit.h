// The FBX kit: everything the FBX export and model writing use, in one include.
#pragma once

#include "platform/fbx/fbx_animation.h"
#include "platform/fbx/fbx_document.h"
#include "platform/fbx/fbx_io.h"
#include "platform/fbx/fbx_math.h"
#include "platform/fbx/fbx_node.h"
#include "platform/fbx/fbx_object.h"
#include "platform/fbx/fbx_pose.h"
#include "platform/fbx/fbx_scene.h"
