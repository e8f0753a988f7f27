// SPDX-License-Identifier: GPL-3.0-or-later
// The map page of Lodestamp on Leaflet. The program calls the functions below
// and polls the hidden elements of the page for what the user did; it never
// receives a call from here. Names and place texts arrive as plain texts and
// are shown as text; info-window HTML and favourite names (character
// references) are built by the program and shown as HTML.
'use strict';

var lodestamp = (function () {
  var params = new URLSearchParams(window.location.search);
  var defaultTiles = 'https://tile.openstreetmap.org/{z}/{x}/{y}.png';
  var osmCredit = '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap</a> contributors';
  // The map types in the order of the program's menu. A type whose tile
  // address the program did not hand over has no layer and cannot be chosen.
  var TYPE_COUNT = 6, HYBRID = 2;
  var typeNames = ['Street Map', 'Satellite Imagery', 'Hybrid (Imagery with Labels)', 'Terrain (Topographic Map)',
                   'OpenStreetMap', 'OSMarender'];
  var state = {
    map: null, baseLayers: [], labelLayer: null, mapType: 0,
    imageMarkers: {}, directions: {}, selection: {},
    favorites: {}, favoriteCircles: {}, waypoints: {}, trackPoints: {}, tracks: {},
    dragMarker: null, focusMarker: null, focusCone: null, focusLine: null, povMarker: null, povId: -1,
    overview: null, overviewLayer: null, overviewFrame: null
  };

  function el(id) { return document.getElementById(id); }
  function setText(id, text) { var e = el(id); if (e) e.textContent = String(text); }
  function num(v) { return Number(v).toFixed(10); }
  function isSet(lat, lng) { return Math.abs(lat) < 999.999999 && Math.abs(lng) < 999.999999; }
  function textNode(text) { var span = document.createElement('span'); span.textContent = String(text); return span; }

  function reportView() {
    var map = state.map, c = map.getCenter().wrap(), b = map.getBounds();
    setText('position_lat', num(c.lat));
    setText('position_lng', num(c.lng));
    setText('bounds_south_lat', num(b.getSouth()));
    setText('bounds_west_lng', num(b.getWest()));
    setText('bounds_north_lat', num(b.getNorth()));
    setText('bounds_east_lng', num(b.getEast()));
    setText('zoom', map.getZoom());
    if (el('info_box').style.display === 'block')
      setText('info_box', num(c.lat).slice(0, -4) + ', ' + num(c.lng).slice(0, -4) + '  zoom ' + map.getZoom());
  }

  // Positions leave the page on the world as it is: a longitude clicked on a
  // copy of the map east or west of it comes back between -180 and 180.
  function reportDragMarker() {
    var p = state.dragMarker.getLatLng().wrap();
    setText('drag_mrk_lat', num(p.lat));
    setText('drag_mrk_lng', num(p.lng));
  }

  // The credit each source asks for, known by its server.
  function tileOptions(url) {
    if (/arcgisonline\.com/.test(url)) {
      return { maxZoom: 19, attribution: /World_Imagery/.test(url)
        ? 'Imagery &copy; Esri, Maxar, Earthstar Geographics, and the GIS User Community' : '' };
    }
    if (/opentopomap\.org/.test(url))
      return { maxZoom: 19, maxNativeZoom: 17,
               attribution: osmCredit + ', SRTM | style &copy; <a href="https://opentopomap.org">OpenTopoMap</a> (CC-BY-SA)' };
    return { maxZoom: 19, attribution: osmCredit };
  }
  function tileLayer(url) { return L.tileLayer(url, tileOptions(url)); }

  // The tile address of a type; without any address the street map shows OpenStreetMap.
  function typeTiles(type) {
    var url = params.get('tile' + type);
    if (!url && type === 0 && !anyTiles()) url = defaultTiles;
    return url || '';
  }
  function anyTiles() {
    for (var t = 0; t < TYPE_COUNT; ++t) if (params.get('tile' + t)) return true;
    return false;
  }

  // The base layer of a type: its tiles, for the hybrid type with the labels
  // over them; null for a type without a source.
  function baseLayer(type) {
    var url = typeTiles(type);
    if (!url) return null;
    var tiles = tileLayer(url);
    if (type === HYBRID && params.get('labels'))
      return L.layerGroup([tiles, L.tileLayer(params.get('labels'), tileOptions(params.get('labels')))]);
    return tiles;
  }

  function dotIcon(cls) { return L.divIcon({ className: '', html: '<div class="' + cls + '"></div>', iconSize: null }); }
  function imageIcon(src, w, h) { return L.icon({ iconUrl: src, iconSize: [w, h], iconAnchor: [w / 2, h], popupAnchor: [0, -h] }); }

  // A pop-up never grows past the map: a long one scrolls inside, and the
  // map pans so that it shows whole.
  function showPopup(layerOrLatLng, html, onClose) {
    var size = state.map.getSize();
    var popup = L.popup({ maxWidth: Math.max(120, Math.min(400, size.x - 60)),
                          maxHeight: Math.max(80, size.y - 80), autoPanPadding: [10, 10] }).setContent(html);
    if (layerOrLatLng instanceof L.Layer) {
      layerOrLatLng.unbindPopup();
      layerOrLatLng.bindPopup(popup).openPopup();
    } else {
      popup.setLatLng(layerOrLatLng).openOn(state.map);
    }
    if (onClose) popup.on('remove', onClose);
    return popup;
  }

  function cone(lat, lng, llat, llng, rlat, rlng, style) {
    return L.polygon([[lat, lng], [llat, llng], [rlat, rlng]], style);
  }

  function removeLayer(layer) { if (layer) state.map.removeLayer(layer); }

  // --- Set-up -----------------------------------------------------------------

  function setMapDimension(width, height) {
    var m = el('map');
    m.style.width = width + 'px';
    m.style.height = height + 'px';
    if (state.map) state.map.invalidateSize();
  }

  function showMap3(mode, mapType, lat, lng, zoom, labelText) {
    if (state.map) return;
    var start = isSet(lat, lng) ? [lat, lng] : [30, 0];
    var map = L.map('map', { center: start, zoom: isSet(lat, lng) ? zoom : 2, zoomControl: true });
    state.map = map;
    var control = L.control.layers();
    for (var t = 0; t < TYPE_COUNT; ++t) {
      var layer = baseLayer(t);
      state.baseLayers.push(layer);
      if (layer) control.addBaseLayer(layer, params.get('name' + t) || typeNames[t]);
    }
    if (params.get('labels')) {
      state.labelLayer = L.tileLayer(params.get('labels'), tileOptions(params.get('labels')));
      control.addOverlay(state.labelLayer, String(labelText));
    }
    control.addTo(map);
    L.control.scale().addTo(map);
    var first = state.baseLayers[mapType] ? mapType : 0;
    while (first < TYPE_COUNT && !state.baseLayers[first]) ++first;
    SetMapType(first);

    // The ring is part of the icon, so the marker is drawn again whenever
    // Leaflet makes its element anew (hidden and shown, zoom animations).
    var ring = L.divIcon({ className: '', html: '<div class="drag-marker"><div></div></div>', iconSize: null });
    state.dragMarker = L.marker(start, { draggable: true, icon: ring, zIndexOffset: 1000 }).addTo(map);
    state.dragMarker.on('dragend', reportDragMarker);
    reportDragMarker();

    map.on('baselayerchange', function (e) {
      var index = state.baseLayers.indexOf(e.layer);
      if (index >= 0) { state.mapType = index; setText('map_type', index); followMapType(); }
    });
    map.on('moveend', reportView);
    map.on('zoomend', function () { reportView(); setText('changed', '1'); });
    map.on('move zoomend moveend', followView);
    // A click puts the position marker there, and shows it.
    map.on('click', function (e) { placeDragMarker(e.latlng, false); });
    map.on('contextmenu', function (e) {
      var p = e.latlng.wrap();
      setText('command', 'MAP_RIGHT_CLICKED,' + num(p.lat) + ',' + num(p.lng));
    });
    var container = map.getContainer();
    // Escape closes an open pop-up wherever the page has the keyboard.
    document.addEventListener('keydown', function (e) {
      if (e.key === 'Escape' || e.keyCode === 27) map.closePopup();
    });
    container.addEventListener('mouseenter', function () { setText('mouseover', '1'); });
    container.addEventListener('mouseleave', function () { setText('mouseout', '1'); });
    reportView();
    setText('status', 'ok');
  }

  // --- Simple calls -------------------------------------------------------------

  // The program's changes of the view. Leaflet drops one asked for while a
  // zoom animation runs, so it waits for that animation's end; and a change
  // of the zoom is made at once, without an animation a later change could
  // be lost in.
  var NOW = { animate: false };
  function changeView(change) {
    var map = state.map;
    if (map._animatingZoom) {
      map.once('zoomend', function () { changeView(change); });
      return;
    }
    change(map);
  }
  function fitNow(bounds, options) {
    var o = { animate: false };
    for (var k in options) o[k] = options[k];
    changeView(function (map) { map.fitBounds(bounds, o); });
  }
  function panTo(latlng) { changeView(function (map) { map.panTo(latlng); }); }

  function setCenter(lat, lng) {
    if (isSet(lat, lng)) changeView(function (map) { map.setView([lat, lng], map.getZoom(), NOW); });
  }

  function allMarkerBounds() {
    var b = L.latLngBounds([]);
    for (var id in state.imageMarkers) b.extend(state.imageMarkers[id].getLatLng());
    return b;
  }

  function zoomAllMarkers() {
    var b = allMarkerBounds();
    if (b.isValid()) fitNow(b, { maxZoom: 17, padding: [20, 20] });
  }

  function zoomRectangle2(south, west, north, east, maxZoom) {
    var options = { padding: [20, 20] };
    if (maxZoom >= 0) options.maxZoom = maxZoom;
    fitNow(L.latLngBounds([[south, west], [north, east]]), options);
  }

  // A type without a layer leaves the map as it is.
  function SetMapType(type) {
    if (!(type >= 0 && type < TYPE_COUNT) || !state.baseLayers[type]) return;
    state.baseLayers.forEach(function (layer) { removeLayer(layer); });
    state.baseLayers[type].addTo(state.map);
    state.mapType = type;
    setText('map_type', type);
    followMapType();
  }

  function showCenterCross(on) { el('center_cross').style.display = on ? 'block' : 'none'; }

  // --- Overview map: a small map in the bottom right corner that shows the
  // surroundings of the main map, with the main map's view as a frame. ------

  var OVERVIEW_ZOOM_STEPS = 5;

  function showOverviewMap(on) {
    var wrap = el('overview_wrap'), box = el('overview_map');
    if (!on) {
      wrap.style.display = 'none';
      return;
    }
    wrap.style.display = 'block';
    if (!state.overview) {
      // The button folds the overview away and brings it back.
      el('overview_toggle').addEventListener('click', function (e) {
        e.stopPropagation();
        var collapsed = !/(^| )collapsed( |$)/.test(wrap.className);
        wrap.className = collapsed ? 'collapsed' : '';
        box.style.display = collapsed ? 'none' : 'block';
        el('overview_toggle').innerHTML = collapsed ? '+' : '&#8722;';
        if (!collapsed) {
          state.overview.invalidateSize();
          followView();
        }
      });
      var overview = L.map(box, { zoomControl: false, attributionControl: false, dragging: false,
                                  scrollWheelZoom: false, doubleClickZoom: false, boxZoom: false, keyboard: false,
                                  touchZoom: false, zoomAnimation: false, fadeAnimation: false });
      overview.setView(state.map.getCenter(), overviewZoom(), NOW);
      state.overviewFrame = L.rectangle(state.map.getBounds(),
                                        { color: '#c00', weight: 1, fillOpacity: 0.1, interactive: false })
                              .addTo(overview);
      // A click on the overview brings the main map there.
      overview.on('click', function (e) { panTo(e.latlng); });
      state.overview = overview;
      followMapType();
    }
    state.overview.invalidateSize();
    followView();
  }

  function overviewZoom() { return Math.max(0, state.map.getZoom() - OVERVIEW_ZOOM_STEPS); }

  function followView() {
    var overview = state.overview;
    if (!overview || el('overview_wrap').style.display !== 'block' || el('overview_map').style.display === 'none') return;
    overview.setView(state.map.getCenter(), overviewZoom(), NOW);
    state.overviewFrame.setBounds(state.map.getBounds());
  }

  // The overview shows the tiles of the main map's type (the imagery of the hybrid one).
  function followMapType() {
    if (!state.overview) return;
    if (state.overviewLayer) state.overview.removeLayer(state.overviewLayer);
    var url = typeTiles(state.mapType);
    state.overviewLayer = url ? tileLayer(url).addTo(state.overview) : null;
  }

  function showInfo() {
    var box = el('info_box');
    box.style.display = box.style.display === 'block' ? 'none' : 'block';
    reportView();
  }

  function clearSelection() {
    for (var id in state.selection) {
      var m = state.imageMarkers[id];
      if (m && m.getElement()) m.getElement().firstChild.classList.remove('selected');
    }
    state.selection = {};
  }

  function addToSelection(id) {
    state.selection[id] = true;
    var m = state.imageMarkers[id];
    if (m && m.getElement()) m.getElement().firstChild.classList.add('selected');
  }

  function zoomSelection() {
    var b = L.latLngBounds([]);
    for (var id in state.selection) if (state.imageMarkers[id]) b.extend(state.imageMarkers[id].getLatLng());
    if (b.isValid()) fitNow(b, { maxZoom: 17, padding: [20, 20] });
  }

  function showMarkerHint2(id, html) {
    var m = id > 0 && state.imageMarkers[id];
    showPopup(m || state.dragMarker, html);
  }

  function hideMarkerHint() { state.map.closePopup(); }
  function showMapHint(lat, lng, html) { showPopup(L.latLng(lat, lng), html); }

  // The position marker moved by the user or the program is shown where it went.
  function placeDragMarker(latlng, pan) {
    state.dragMarker.setLatLng(latlng);
    state.dragMarker.addTo(state.map);
    reportDragMarker();
    if (pan) panTo(latlng);
  }

  // A position off the globe would be wrapped onto another place than the
  // one asked for: the marker stays where it is.
  function onGlobe(lat, lng) { return Math.abs(lat) <= 90 && Math.abs(lng) <= 180; }

  function setDragMarkerToPosition(lat, lng, pan) {
    if (isSet(lat, lng) && onGlobe(lat, lng)) placeDragMarker(L.latLng(lat, lng), pan);
  }

  function gotoDragMarker() {
    state.dragMarker.addTo(state.map);
    panTo(state.dragMarker.getLatLng());
  }

  function setDragMarkerVisible(on) {
    if (on) state.dragMarker.addTo(state.map); else removeLayer(state.dragMarker);
  }

  // "lat, lng" moves the marker at once; anything else is looked up at the
  // GeoNames search address the program handed over.
  function setDragMarkerToLocation(text, pan) {
    var m = /^\s*(-?\d+(?:\.\d+)?)\s*[,;]\s*(-?\d+(?:\.\d+)?)\s*$/.exec(String(text));
    if (m) { setDragMarkerToPosition(Number(m[1]), Number(m[2]), pan); return; }
    // A search that cannot reach its service says so: the window tells the user.
    var base = params.get('geonames');
    if (!base) { setText('command', 'SEARCH_FAILED,unavailable'); return; }
    var url = base + (base.indexOf('?') < 0 ? '?' : '&') + 'maxRows=1&q=' + encodeURIComponent(String(text));
    var request = new XMLHttpRequest();
    request.open('GET', url);
    request.onload = function () {
      if (request.status !== 200) { setText('command', 'SEARCH_FAILED,offline'); return; }
      try {
        var found = JSON.parse(request.responseText).geonames;
        if (found && found.length) setDragMarkerToPosition(Number(found[0].lat), Number(found[0].lng), pan);
      } catch (e) { /* not a GeoNames answer: the marker stays */ }
    };
    request.onerror = request.ontimeout = function () { setText('command', 'SEARCH_FAILED,offline'); };
    // A service that takes the connection and never answers is offline too.
    request.timeout = 8000;
    request.send();
  }

  function showWaypointHint2(id, html) {
    var w = state.waypoints[id];
    if (w) showPopup(w, html);
  }

  function showFavoriteHint(id, html) {
    var f = state.favorites[id];
    if (!f) return;
    showPopup(f, html, function () { setText('favorite_hint_closed_id', id); });
  }

  function zoomFavorite(id) {
    var f = state.favorites[id];
    if (!f) return;
    var circle = state.favoriteCircles[id];
    if (circle) fitNow(circle.getBounds(), { maxZoom: 18 });
    else changeView(function (map) { map.setView(f.getLatLng(), Math.max(map.getZoom(), 15), NOW); });
  }

  function removeFavoriteCircles() {
    for (var id in state.favoriteCircles) removeLayer(state.favoriteCircles[id]);
    state.favoriteCircles = {};
  }

  function removeAllDirections() {
    for (var id in state.directions) removeLayer(state.directions[id]);
    state.directions = {};
  }

  // --- Favourites ---------------------------------------------------------------

  function addFavorite(id, lat, lng, nameHtml) {
    removeLayer(state.favorites[id]);
    var f = L.marker([lat, lng], { draggable: true, icon: imageIcon('favorite.png', 20, 20) });
    f.bindTooltip(String(nameHtml));
    f.on('click', function () { setText('favorite_clicked', id); });
    f.on('dragend', function () {
      var p = f.getLatLng().wrap();
      setText('favorite_moved_lat', num(p.lat));
      setText('favorite_moved_lng', num(p.lng));
      setText('favorite_moved_id', id);
    });
    state.favorites[id] = f.addTo(state.map);
  }

  function removeFavorites() {
    for (var id in state.favorites) removeLayer(state.favorites[id]);
    state.favorites = {};
    removeFavoriteCircles();
  }

  function windowsColor(color) {
    var hex = function (v) { return ('0' + (v & 255).toString(16)).slice(-2); };
    return '#' + hex(color) + hex(color >> 8) + hex(color >> 16);
  }

  function addFavoriteCircle2(id, lat, lng, radius, color) {
    removeLayer(state.favoriteCircles[id]);
    var c = windowsColor(color);
    state.favoriteCircles[id] = L.circle([lat, lng], { radius: Math.max(Number(radius), 0), color: c, fillColor: c,
                                                       fillOpacity: 0.15, weight: 2, interactive: false })
                                 .addTo(state.map);
  }

  // --- Tracks and waypoints -------------------------------------------------------

  function addWayPoint(id, lat, lng, name) {
    removeLayer(state.waypoints[id]);
    var w = L.marker([lat, lng], { icon: imageIcon('waypoint.png', 16, 20) });
    if (String(name) !== '') w.bindTooltip(textNode(name));
    w.on('click', function () { setText('current_waypoint', id); });
    w.on('contextmenu', function (e) { L.DomEvent.stop(e); setText('waypoint_add_favorite_info', id); });
    state.waypoints[id] = w.addTo(state.map);
  }

  function showWaypoint(id, on) {
    var w = state.waypoints[id];
    if (!w) return;
    if (on) w.addTo(state.map); else removeLayer(w);
  }

  function removeWaypoint(id) {
    removeLayer(state.waypoints[id]);
    delete state.waypoints[id];
  }

  function addTrackPoint(trackId, lat, lng) {
    (state.trackPoints[trackId] = state.trackPoints[trackId] || []).push([lat, lng]);
  }

  function addTrackWithOpacity(trackId, color, text, width, opacity) {
    removeLayer(state.tracks[trackId]);
    var line = L.polyline(state.trackPoints[trackId] || [], { color: String(color), weight: width, opacity: opacity });
    delete state.trackPoints[trackId];
    if (String(text) !== '') line.bindTooltip(textNode(text));
    state.tracks[trackId] = line.addTo(state.map);
  }

  function showTrack(trackId, on) {
    var t = state.tracks[trackId];
    if (!t) return;
    if (on) t.addTo(state.map); else removeLayer(t);
  }

  function removeTrack(trackId) {
    removeLayer(state.tracks[trackId]);
    delete state.tracks[trackId];
  }

  // --- Image markers, directions, focus and view point -----------------------------

  function addMarker3(lat, lng, id, llat, llng, rlat, rlng) {
    removeLayer(state.imageMarkers[id]);
    delete state.imageMarkers[id];
    removeDirection(id);
    if (!isSet(lat, lng)) return;
    var m = L.marker([lat, lng], { draggable: true, icon: dotIcon('image-marker') });
    var report = function () {
      var p = m.getLatLng().wrap();
      setText('current_marker_lat', num(p.lat));
      setText('current_marker_lng', num(p.lng));
      setText('current_marker', id);
    };
    m.on('dragend', report);
    m.on('click', report);
    m.on('contextmenu', function (e) { L.DomEvent.stop(e); setText('command', 'MARKER_RIGHT_CLICKED,' + id); });
    state.imageMarkers[id] = m.addTo(state.map);
    if (state.selection[id]) addToSelection(id);
    if (isSet(llat, llng)) addDirection(id, lat, lng, llat, llng, rlat, rlng);
  }

  function addDirection(id, lat, lng, llat, llng, rlat, rlng) {
    removeDirection(id);
    state.directions[id] = cone(lat, lng, llat, llng, rlat, rlng,
                                { color: '#d9531e', weight: 1, fillOpacity: 0.2, interactive: false }).addTo(state.map);
  }

  function removeDirection(id) {
    removeLayer(state.directions[id]);
    delete state.directions[id];
  }

  function showFocusMarker(lat, lng, id, pan, dlat, dlng, llat, llng, rlat, rlng, estimate) {
    removeLayer(state.focusMarker); removeLayer(state.focusCone); removeLayer(state.focusLine);
    state.focusMarker = state.focusCone = state.focusLine = null;
    if (id < 0 || !isSet(lat, lng)) return;
    state.focusMarker = L.marker([lat, lng], { icon: dotIcon('focus-marker'), interactive: false, zIndexOffset: 500 })
                          .addTo(state.map);
    if (isSet(llat, llng))
      state.focusCone = cone(lat, lng, llat, llng, rlat, rlng,
                             { color: '#ffd400', weight: 2, fillOpacity: 0.25, interactive: false }).addTo(state.map);
    if (isSet(dlat, dlng))
      state.focusLine = L.polyline([[lat, lng], [dlat, dlng]],
                                   { color: '#ffd400', weight: 2, dashArray: estimate ? '4 6' : null,
                                     interactive: false }).addTo(state.map);
    if (pan) panTo([lat, lng]);
  }

  function updateFocusMarkerDirection(id, llat, llng, rlat, rlng) {
    if (!state.focusMarker) return;
    removeLayer(state.focusCone);
    state.focusCone = null;
    var p = state.focusMarker.getLatLng();
    if (isSet(llat, llng))
      state.focusCone = cone(p.lat, p.lng, llat, llng, rlat, rlng,
                             { color: '#ffd400', weight: 2, fillOpacity: 0.25, interactive: false }).addTo(state.map);
  }

  function showPOVMarker(lat, lng, id) {
    removeLayer(state.povMarker);
    state.povMarker = null;
    if (!isSet(lat, lng)) return;
    state.povId = id;
    var m = L.marker([lat, lng], { draggable: true, icon: dotIcon('pov-marker'), zIndexOffset: 800 });
    m.on('dragend', function () {
      var p = m.getLatLng().wrap();
      setText('pov_marker_lat', num(p.lat));
      setText('pov_marker_lng', num(p.lng));
      setText('pov_marker', state.povId);
    });
    state.povMarker = m.addTo(state.map);
  }

  // --- Clear functions: the program has read an element ---------------------------

  function clear() { for (var i = 0; i < arguments.length; ++i) setText(arguments[i], ''); }
  function clearSelectedMarkerInfo() { clear('current_marker', 'current_marker_lat', 'current_marker_lng'); }
  function clearPOVMarkerInfo() { clear('pov_marker', 'pov_marker_lat', 'pov_marker_lng'); }
  function clearSelectedWaypointInfo() { clear('current_waypoint'); }
  function clearSelectedWaypointName() { /* the name is shown in the waypoint's own tooltip */ }
  function resetMouseOver() { clear('mouseover'); }
  function resetMouseOut() { clear('mouseout'); }
  function clearWaypointAssignInfo() { clear('waypoint_assign_info'); }
  function clearWaypointAddFavoriteInfo() { clear('waypoint_add_favorite_info'); }
  function clearFavoriteAssignInfo() { clear('favorite_assign_info', 'favorite_assign_nearby_info'); }
  function clearSelectNearbyImagesInfo() { clear('select_nearby_images'); }
  function clearFavoriteZoomInfo() { clear('favorite_zoom_id'); }
  function clearFavoriteClicked() { clear('favorite_clicked'); }
  function clearFavoriteHintClosed() { clear('favorite_hint_closed_id'); }
  function clearFavoriteEditInfo() { clear('favorite_edit_info'); }
  function clearFavoriteMoved() { clear('favorite_moved_id', 'favorite_moved_lat', 'favorite_moved_lng'); }

  // --- Links of the info windows ------------------------------------------------------

  function OnCopyData(id, mode) { setText('command', 'COPY_DATA,' + Number(id) + ',' + Number(mode)); return false; }

  // A direction to start from: the view point 200 m north of the image, for the user to drag.
  function OnAddDirection(id) {
    var m = state.imageMarkers[id];
    if (!m) return false;
    var p = m.getLatLng();
    showPOVMarker(p.lat + 200 / 111320, p.lng, Number(id));
    return false;
  }

  function OnAssignPosToImages(lat, lng) { setText('command', 'MAP_POS_ASSIGN,' + num(lat) + ',' + num(lng)); return false; }
  function OnAssignDragmarkerToImages() { setText('command', 'POS_MARKER_ASSIGN'); return false; }
  function OnSelectSamePositionImages(id, radius) { setText('select_nearby_images', Number(id) + ',' + Number(radius)); return false; }
  function OnSelectSamePositionImagesByCoord(lat, lng, radius) {
    setText('command', 'SELECT_NEARBY_IMAGES_BY_COORD,' + num(lat) + ',' + num(lng) + ',' + Number(radius));
    return false;
  }
  function OnAssignFavoriteToImages(id) { setText('favorite_assign_info', Number(id)); return false; }
  function OnAssignFavoriteToNearbyImages(id) { setText('favorite_assign_nearby_info', Number(id)); return false; }
  function OnZoomFavorite(id) { setText('favorite_zoom_id', Number(id)); return false; }
  function OnEditFavorite(id) { setText('favorite_edit_info', Number(id)); return false; }
  function OnAssignWaypointToImages2(id, field) { setText('waypoint_assign_info', String(id) + ',' + Number(field)); return false; }

  var api = {
    setMapDimension: setMapDimension, showMap3: showMap3, setCenter: setCenter, zoomAllMarkers: zoomAllMarkers,
    zoomRectangle2: zoomRectangle2, SetMapType: SetMapType, showCenterCross: showCenterCross,
    showOverviewMap: showOverviewMap, showInfo: showInfo, clearSelection: clearSelection,
    addToSelection: addToSelection, zoomSelection: zoomSelection, showMarkerHint2: showMarkerHint2,
    hideMarkerHint: hideMarkerHint, showMapHint: showMapHint, setDragMarkerToPosition: setDragMarkerToPosition,
    gotoDragMarker: gotoDragMarker, setDragMarkerVisible: setDragMarkerVisible,
    setDragMarkerToLocation: setDragMarkerToLocation, showWaypointHint2: showWaypointHint2,
    showFavoriteHint: showFavoriteHint, zoomFavorite: zoomFavorite, removeFavoriteCircles: removeFavoriteCircles,
    removeAllDirections: removeAllDirections, addFavorite: addFavorite, removeFavorites: removeFavorites,
    addFavoriteCircle2: addFavoriteCircle2, addWayPoint: addWayPoint, addTrackPoint: addTrackPoint,
    addTrackWithOpacity: addTrackWithOpacity, showTrack: showTrack, showWaypoint: showWaypoint,
    removeWaypoint: removeWaypoint, removeTrack: removeTrack, addMarker3: addMarker3, addDirection: addDirection,
    removeDirection: removeDirection, showFocusMarker: showFocusMarker,
    updateFocusMarkerDirection: updateFocusMarkerDirection, showPOVMarker: showPOVMarker,
    clearSelectedMarkerInfo: clearSelectedMarkerInfo, clearPOVMarkerInfo: clearPOVMarkerInfo,
    clearSelectedWaypointInfo: clearSelectedWaypointInfo, clearSelectedWaypointName: clearSelectedWaypointName,
    resetMouseOver: resetMouseOver, resetMouseOut: resetMouseOut, clearWaypointAssignInfo: clearWaypointAssignInfo,
    clearWaypointAddFavoriteInfo: clearWaypointAddFavoriteInfo, clearFavoriteAssignInfo: clearFavoriteAssignInfo,
    clearSelectNearbyImagesInfo: clearSelectNearbyImagesInfo, clearFavoriteZoomInfo: clearFavoriteZoomInfo,
    clearFavoriteClicked: clearFavoriteClicked, clearFavoriteHintClosed: clearFavoriteHintClosed,
    clearFavoriteEditInfo: clearFavoriteEditInfo, clearFavoriteMoved: clearFavoriteMoved,
    OnCopyData: OnCopyData, OnAddDirection: OnAddDirection, OnAssignPosToImages: OnAssignPosToImages,
    OnAssignDragmarkerToImages: OnAssignDragmarkerToImages, OnSelectSamePositionImages: OnSelectSamePositionImages,
    OnSelectSamePositionImagesByCoord: OnSelectSamePositionImagesByCoord,
    OnAssignFavoriteToImages: OnAssignFavoriteToImages, OnAssignFavoriteToNearbyImages: OnAssignFavoriteToNearbyImages,
    OnZoomFavorite: OnZoomFavorite, OnEditFavorite: OnEditFavorite, OnAssignWaypointToImages2: OnAssignWaypointToImages2
  };
  // The program calls the functions by their bare names; links in info windows too.
  for (var name in api) window[name] = api[name];
  api.state = state;
  return api;
})();
