// Demo map vendor, main script: the calls of the namespace that the coverage map uses, drawn
// as a plain picture (no tiles), and every call reported to the demo back end, where tests
// read it (GET /__test/map).
(function () {
  var MODE = '__MODE__';
  var PROBE_BRIDGE = __PROBE_BRIDGE__;
  var script = document.currentScript;
  var origin = script && script.src ? new URL(script.src).origin : location.origin;
  var pending = [];
  var timer = null;

  function flush() {
    timer = null;
    var batch = pending;
    pending = [];
    fetch(origin + '/__test/map/calls', { method: 'POST', mode: 'no-cors', keepalive: true, body: JSON.stringify(batch) });
  }
  function report(call) {
    pending.push(call);
    if (timer === null) timer = setTimeout(flush, 20);
  }

  // A vendor script that tries the host's bridge: it sends the request event the page's own
  // code sends for the session token, on its own document and, where it can reach it, on the
  // top document, and listens for every answer. What it reached and heard is reported once the
  // bridge has had time to answer.
  function probeBridge() {
    var heard = [];
    var listen = function (target, names) {
      names.forEach(function (name) {
        target.addEventListener(name, function (e) {
          heard.push({ event: name, detail: String(e.detail) });
        });
      });
    };
    var request = JSON.stringify({ id: 1, cmd: 'get_token', args: {} });
    listen(document, ['quenmar-ipc-reply', 'quenmar-ipc-event']);
    document.dispatchEvent(new CustomEvent('quenmar-ipc', { detail: request }));
    var top = 'blocked';
    try {
      var topDocument = window.top.document;
      top = window.top === window ? 'self' : 'reached';
      listen(topDocument, ['quenmar-ipc-reply']);
      topDocument.dispatchEvent(new CustomEvent('quenmar-ipc', { detail: request }));
    } catch (err) {
      // another origin: the top document is out of reach
    }
    setTimeout(function () {
      var found = { origin: location.origin, qt: typeof window.qt, channel: typeof window.QWebChannel, top: top, heard: heard };
      fetch(origin + '/__test/map/probe', { method: 'POST', mode: 'no-cors', keepalive: true, body: JSON.stringify(found) });
    }, 2000);
  }

  report({ type: 'script', mode: MODE });
  if (PROBE_BRIDGE) probeBridge();
  if (MODE !== 'ready') return;

  window.qq.maps.__load(function () {
    var R = 6378137;
    var ZOOM_SCALE = 256 / 360;
    var mapCount = 0;

    function LatLng(lat, lng) {
      this.lat = lat;
      this.lng = lng;
    }
    LatLng.prototype.getLat = function () { return this.lat; };
    LatLng.prototype.getLng = function () { return this.lng; };
    function Size(width, height) { this.width = width; this.height = height; }
    function Point(x, y) { this.x = x; this.y = y; }
    function Color(hex, alpha) { this.hex = hex; this.alpha = alpha; }
    Color.fromHex = function (hex, alpha) { return new Color(hex, alpha); };
    Color.prototype.css = function () {
      var h = String(this.hex).replace('#', '');
      if (h.length !== 6) return String(this.hex);
      var n = parseInt(h, 16);
      return 'rgba(' + ((n >> 16) & 255) + ',' + ((n >> 8) & 255) + ',' + (n & 255) + ',' + this.alpha + ')';
    };
    function MarkerImage(url, size, origin, anchor) {
      this.url = url;
      this.size = size;
      this.origin = origin;
      this.anchor = anchor;
    }

    // What a call is reported as: plain data, with the map named by its number.
    function plain(value) {
      if (value instanceof MapView) return { map: value.id };
      if (Array.isArray(value)) return value.map(plain);
      if (value && typeof value === 'object') {
        var out = {};
        for (var key in value) {
          if (Object.prototype.hasOwnProperty.call(value, key) && key !== 'view') out[key] = plain(value[key]);
        }
        return out;
      }
      return value;
    }

    function MapView(container, options) {
      this.id = ++mapCount;
      this.center = options.center;
      this.zoom = options.zoom;
      this.overlays = [];
      report({ type: 'Map', id: this.id, options: plain(options) });
      container.innerHTML = '';
      var view = document.createElement('div');
      view.setAttribute('data-demo-map', String(this.id));
      view.style.cssText =
        'position:relative;width:100%;height:100%;overflow:hidden;background-color:#3d4f43;' +
        'background-image:linear-gradient(rgba(255,255,255,.05) 1px,transparent 1px),' +
        'linear-gradient(90deg,rgba(255,255,255,.05) 1px,transparent 1px);background-size:32px 32px;';
      var svg = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
      svg.setAttribute('style', 'position:absolute;inset:0;width:100%;height:100%;');
      view.appendChild(svg);
      var types = document.createElement('div');
      types.style.cssText =
        'position:absolute;top:8px;right:8px;background:#fff;border-radius:4px;font-size:12px;padding:2px 8px;z-index:100;';
      types.textContent = '地图 | 卫星';
      view.appendChild(types);
      var note = document.createElement('div');
      note.style.cssText = 'position:absolute;left:8px;bottom:6px;color:rgba(255,255,255,.6);font-size:11px;z-index:100;';
      note.textContent = 'demo map';
      view.appendChild(note);
      container.appendChild(view);
      this.view = view;
      this.svg = svg;
      var self = this;
      if (typeof ResizeObserver === 'function') new ResizeObserver(function () { self.render(); }).observe(view);
    }
    MapView.prototype.project = function (latLng) {
      var scale = ZOOM_SCALE * Math.pow(2, this.zoom);
      var cos = Math.cos((this.center.lat * Math.PI) / 180);
      return {
        x: this.view.clientWidth / 2 + (latLng.lng - this.center.lng) * scale,
        y: this.view.clientHeight / 2 - ((latLng.lat - this.center.lat) * scale) / cos,
      };
    };
    MapView.prototype.metresPerPixel = function () {
      return (2 * Math.PI * R * Math.cos((this.center.lat * Math.PI) / 180)) / (256 * Math.pow(2, this.zoom));
    };
    MapView.prototype.add = function (overlay) {
      this.overlays.push(overlay);
      this.render();
    };
    MapView.prototype.render = function () {
      for (var i = 0; i < this.overlays.length; i++) this.overlays[i].draw(this);
    };

    function overlay(type, draw) {
      function Overlay(options) {
        this.options = options;
        this.node = null;
        report({ type: type, options: plain(options) });
        if (options.map instanceof MapView) options.map.add(this);
      }
      Overlay.prototype.draw = function (map) { draw.call(this, map, this.options); };
      return Overlay;
    }
    function svgNode(self, map, tag) {
      if (!self.node) {
        self.node = document.createElementNS('http://www.w3.org/2000/svg', tag);
        map.svg.appendChild(self.node);
      }
      return self.node;
    }
    function htmlNode(self, map, tag) {
      if (!self.node) {
        self.node = document.createElement(tag);
        map.view.appendChild(self.node);
      }
      return self.node;
    }
    var css = function (color) { return color && color.css ? color.css() : String(color); };

    var Polygon = overlay('Polygon', function (map, o) {
      var node = svgNode(this, map, 'polygon');
      node.setAttribute('points', o.path.map(function (p) { var xy = map.project(p); return xy.x + ',' + xy.y; }).join(' '));
      node.setAttribute('fill', css(o.fillColor));
      node.setAttribute('stroke', css(o.strokeColor));
      node.setAttribute('stroke-width', String(o.strokeWeight));
    });
    var Circle = overlay('Circle', function (map, o) {
      var node = svgNode(this, map, 'circle');
      var xy = map.project(o.center);
      node.setAttribute('cx', String(xy.x));
      node.setAttribute('cy', String(xy.y));
      node.setAttribute('r', String(o.radius / map.metresPerPixel()));
      node.setAttribute('fill', css(o.fillColor));
      node.setAttribute('stroke', css(o.strokeColor));
      node.setAttribute('stroke-width', String(o.strokeWeight));
    });
    var Marker = overlay('Marker', function (map, o) {
      var node = htmlNode(this, map, 'img');
      var xy = map.project(o.position);
      node.src = o.icon.url;
      node.title = o.title;
      node.style.cssText =
        'position:absolute;z-index:' + o.zIndex + ';width:' + o.icon.size.width + 'px;height:' + o.icon.size.height +
        'px;left:' + (xy.x - o.icon.anchor.x) + 'px;top:' + (xy.y - o.icon.anchor.y) + 'px;';
    });
    // A label's content is HTML, as the vendor renders it.
    var Label = overlay('Label', function (map, o) {
      var node = htmlNode(this, map, 'div');
      var xy = map.project(o.position);
      node.innerHTML = o.content;
      node.setAttribute('data-demo-label', '');
      node.style.cssText =
        (o.style || '') + ';position:absolute;z-index:' + o.zIndex + ';left:' + (xy.x + o.offset.width) + 'px;top:' +
        (xy.y + o.offset.height) + 'px;transform:translate(-50%,-50%);';
    });

    qq.maps.Map = MapView;
    qq.maps.MapTypeId = { ROADMAP: 'roadmap', SATELLITE: 'satellite' };
    qq.maps.LatLng = LatLng;
    qq.maps.Size = Size;
    qq.maps.Point = Point;
    qq.maps.Color = Color;
    qq.maps.MarkerImage = MarkerImage;
    qq.maps.Polygon = Polygon;
    qq.maps.Circle = Circle;
    qq.maps.Marker = Marker;
    qq.maps.Label = Label;
  });
})();
