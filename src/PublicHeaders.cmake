# The installed API: the headers a game's host program and its downloaded game code build
# against. They are the managers, components, windows, pools, caches and utilities of the
# subsystems, with the engine stand-in's types that those name or that game code drives (the
# scene, components, frame loop, routines, widgets, assets, the code runtime) and the shared
# vocabulary (results, bytes, events, the log). Every other header is internal: it is seen
# inside the build and never installed, and no public header may include one (the build
# checks it, see CheckPublicHeaders.cmake).
#
# Headers are named by file name alone: a header's layer is the folder it lies in, so the
# list holds wherever a header moves. Make a header public by adding its name here.
set(HOTSTART_PUBLIC_HEADERS
  # core
  AsyncOperation.h Bytes.h Event.h JsonNesting.h Log.h Result.h
  # platform: the code runtime and its images, and the trusted key of signed game code
  CodeRuntime.h Ed25519.h MetadataImage.h
  # engine stand-in
  Application.h AssetBundle.h AssetBundleFormat.h BinaryAsset.h BuiltinResources.h Camera.h
  Canvas.h Clock.h Component.h ComponentRegistry.h Effects.h Engine.h EventSystem.h FieldVisitor.h
  Gui.h Object.h ObjectData.h Physics.h Quaternion.h RectLayout.h Routine.h SceneObject.h
  Sprite.h TextAsset.h Vector2.h Vector3.h VectorJson.h WidgetEvent.h Widgets.h
  # foundation
  AES.h BinarySerializeOpt.h ClassObjectPool.h ClassPoolTable.h CMapList.h ConStr.h Crc32.h
  CryptoSettings.h DoubleLinedList.h FileTool.h IdentityIndex.h JsonExtension.h JsonNode.h
  MD5Manager.h MonoSingleton.h NrbfGraph.h NrbfReader.h NrbfWriter.h NullableList.h
  SerializeMapping.h Singleton.h XmlDescription.h XmlValues.h
  # hot patch
  ABMD5.h DownloadAssetBundle.h DownloadItem.h HotPatchManager.h PilvexWebDetail.h ServerInfo.h
  VerInfo.h
  # resources
  AssetBundleConfig.h AssetBundleItem.h AssetBundleManager.h AsyncLoadResParam.h
  EffectOfflineData.h ObjectManager.h OfflineData.h ResouceItem.h ResouceObj.h ResourceManager.h
  TextAssetSerializeOpt.h UIOfflineData.h
  # UI
  BaseItem.h UIManager.h Window.h
  # launcher
  CommonConfirm.h ConsoleToSceen.h HotFixStart.h HotFixUI.h HotScene.h HotSpriteAnimation.h
  LoadDll.h PnlDownLoad.h)

# hotstart_public_headers(OUT header...): those of the headers that are in the installed API.
function(hotstart_public_headers out)
  set(kept "")
  foreach(header ${ARGN})
    get_filename_component(name ${header} NAME)
    if(name IN_LIST HOTSTART_PUBLIC_HEADERS)
      list(APPEND kept ${header})
    endif()
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# hotstart_check_public_headers(layer...): fails the configuration when a listed name is the
# header of no layer (renamed or removed) or of two (its layer would be ambiguous).
function(hotstart_check_public_headers)
  set(names "")
  foreach(layer ${ARGN})
    file(GLOB headers RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}/${layer} ${CMAKE_CURRENT_SOURCE_DIR}/${layer}/*.h)
    list(APPEND names ${headers})
  endforeach()
  set(errors "")
  foreach(name ${HOTSTART_PUBLIC_HEADERS})
    set(count 0)
    foreach(found ${names})
      if(found STREQUAL name)
        math(EXPR count "${count} + 1")
      endif()
    endforeach()
    if(count EQUAL 0)
      string(APPEND errors "\n  ${name} is the header of no layer")
    elseif(count GREATER 1)
      string(APPEND errors "\n  ${name} is the header of ${count} layers")
    endif()
  endforeach()
  if(errors)
    message(FATAL_ERROR "src/PublicHeaders.cmake lists headers that are not one layer's:${errors}")
  endif()
endfunction()
